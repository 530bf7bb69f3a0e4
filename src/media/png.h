/*
 * Turns 8-bit pixel rows into a PNG file held in memory, by two routes: encode pulls single rows
 * through libpng, while encode_runs takes runs of equal rows and lays out the file's chunks itself
 * around zlib's deflate output.
 */
#pragma once
// The module's PNG writer, in the types of media_api/png.h that it serves.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "media_api/png.h"

namespace varnel::media::png {

using media_api::png::Color;
using media_api::png::Format;
using media_api::png::Level;
using media_api::png::RowRun;
using media_api::png::RowSource;
using media_api::png::RunSource;

std::size_t channels(Color color);
std::optional<std::string> size_error(std::uint32_t width, std::uint32_t height);
std::expected<std::vector<std::uint8_t>, std::string> encode(const Format& format, const RowSource& rows);
std::expected<std::vector<std::uint8_t>, std::string> encode(const Format& format, const std::uint8_t* pixels);
std::expected<std::vector<std::uint8_t>, std::string> encode_runs(const Format& format, const RunSource& runs);

}  // namespace varnel::media::png
