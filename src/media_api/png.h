#pragma once
// PNG encoding on libpng: 8-bit grayscale, RGB or RGBA, the fast (deflate level 1)
// or best (level 9) setting, adaptive row filtering. Rows are pulled one at a time,
// so a caller can stream a picture that it never holds whole.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnel::media_api::png {

enum class Color { Gray, Rgb, Rgba };
enum class Level { Fast, Best };

struct Format {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Color color = Color::Rgba;
    Level level = Level::Fast;
};

std::size_t channels(Color color);

// Why the writer would refuse this size (a zero side, or a side beyond libpng's
// limit of 1,000,000 px), checked before anyone allocates such a picture.
std::optional<std::string> size_error(std::uint32_t width, std::uint32_t height);

// Returns row y (width × channels bytes); the bytes must stay valid until the next call.
using RowSource = std::function<const std::uint8_t*(std::uint32_t y)>;

// The PNG file's bytes, or libpng's message (or ours, for a size it cannot take).
std::expected<std::vector<std::uint8_t>, std::string> encode(const Format& format, const RowSource& rows);

// The same for a whole row-major buffer of height rows.
std::expected<std::vector<std::uint8_t>, std::string> encode(const Format& format, const std::uint8_t* pixels);

// A row and how many times it stands in the picture, one copy under the other.
struct RowRun {
    const std::uint8_t* row = nullptr;  // width × channels bytes, valid until the next call
    std::uint32_t count = 0;
};

// Returns the next run, top to bottom; the counts add up to the height.
using RunSource = std::function<RowRun()>;

// The same PNG (adaptive filtering, the format's level) for a picture given as runs
// of equal rows. A repeated row filters to its filter byte and zeros, so the deflated
// form of a run's repeats is made once per run length and copied, and a tall picture
// of repeated rows (an enlarged QR code) costs little more than its distinct rows.
std::expected<std::vector<std::uint8_t>, std::string> encode_runs(const Format& format, const RunSource& runs);

}  // namespace varnel::media_api::png
