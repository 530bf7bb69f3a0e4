#pragma once
// The media module's table for image decoding and PNG writing (varnel-media.so,
// src/media): the calls that need the codec libraries. media_api/media_calls.cpp
// forwards image::decode and the png:: calls to it. Not for use elsewhere.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "media_api/image_decode.h"
#include "media_api/png.h"

namespace varnel::media_api {

inline constexpr std::string_view kModule = "varnel-media.so";
inline constexpr std::string_view kImageTable = "images/2";

struct ImageTable {
    std::expected<image::Image, std::string> (*decode)(std::span<const std::uint8_t> bytes, image::Layout layout);
    std::optional<std::string> (*png_size_error)(std::uint32_t width, std::uint32_t height);
    std::expected<std::vector<std::uint8_t>, std::string> (*png_encode)(const png::Format& format,
                                                                        const png::RowSource& rows);
    std::expected<std::vector<std::uint8_t>, std::string> (*png_encode_runs)(const png::Format& format,
                                                                             const png::RunSource& runs);
};

}  // namespace varnel::media_api
