// QR symbols for transforms/builtin/qr.cpp: generation on qrcodegen, reading on ZXing.
#include <ReadBarcode.h>

#include <exception>
#include <qrcodegen.hpp>
#include <string>

#include "media/tables.h"

namespace varnel::media {
namespace {

using qrcodegen::QrCode;
using qrcodegen::QrSegment;

// One segment in the densest single mode that holds the whole text; no segment at
// all for empty data.
std::vector<QrSegment> segments_for(std::span<const std::uint8_t> data) {
    if (data.empty()) return {};
    std::string text(data.begin(), data.end());
    // The isNumeric and isAlphanumeric calls below take a C string and stop at its first NUL, so
    // "12" followed by a NUL and more bytes would pass as the number 12 and lose its tail. Data
    // with a NUL goes to byte mode instead.
    bool has_nul = text.find('\0') != std::string::npos;
    // Tried first because digits are alphanumeric too, and numeric mode is denser: "123456" takes
    // 20 bits here against 33 in alphanumeric mode.
    if (!has_nul && QrSegment::isNumeric(text.c_str())) return {QrSegment::makeNumeric(text.c_str())};
    if (!has_nul && QrSegment::isAlphanumeric(text.c_str())) return {QrSegment::makeAlphanumeric(text.c_str())};
    return {QrSegment::makeBytes(std::vector<std::uint8_t>(data.begin(), data.end()))};
}

Result<QrCode> generate(std::span<const std::uint8_t> data) {
    try {
        // Level M exactly: raising the level when it fits the same version would change the symbol.
        return QrCode::encodeSegments(segments_for(data), QrCode::Ecc::MEDIUM, 1, 40, -1, false);
    } catch (const qrcodegen::data_too_long&) {
        // data_too_long is itself a std::exception, so its handler has to stand before the general
        // one to give the fixed text.
        return std::unexpected(AppError::transform("Failed to generate QR code: data too long"));
    } catch (const std::exception& e) {
        return std::unexpected(AppError::transform(std::string("Failed to generate QR code: ") + e.what()));
    }
}

std::string_view failure_kind(const ZXing::Error& error) {
    switch (error.type()) {
        case ZXing::Error::Type::Checksum: return "DataEcc";
        case ZXing::Error::Type::Format: return "FormatEcc";
        case ZXing::Error::Type::Unsupported: return "UnknownDataType";
        case ZXing::Error::Type::None: break;
    }
    return "IoError";
}

}  // namespace

Result<QrSymbol> qr_symbol(std::span<const std::uint8_t> data) {
    auto code = generate(data);
    if (!code) return std::unexpected(code.error());
    QrSymbol symbol;
    symbol.size = code->getSize();
    symbol.modules.resize(static_cast<std::size_t>(symbol.size) * static_cast<std::size_t>(symbol.size));
    for (int y = 0; y < symbol.size; ++y) {
        for (int x = 0; x < symbol.size; ++x) {
            // Row-major, one byte per module, 1 for dark: in a symbol 21 modules wide, x = 3, y =
            // 2 lands at index 45.
            symbol.modules[static_cast<std::size_t>(y) * static_cast<std::size_t>(symbol.size) +
                           static_cast<std::size_t>(x)] = code->getModule(x, y) ? 1 : 0;
        }
    }
    return symbol;
}

QrReading read_qr(const std::uint8_t* luma, std::uint32_t width, std::uint32_t height) {
    ZXing::ImageView view(luma, static_cast<int>(width), static_cast<int>(height), ZXing::ImageFormat::Lum);
    // With setReturnErrors, a symbol that is located but cannot be decoded still comes back as a
    // result; without it the Failed outcome below could not be told from a picture with no symbol.
    auto hints = ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode).setReturnErrors(true);
    ZXing::Results found = ZXing::ReadBarcodes(view, hints);
    if (found.empty()) return {};
    const ZXing::Result& first = found.front();
    if (first.error()) return {QrReading::Outcome::Failed, std::string(failure_kind(first.error())), {}};
    // Takes the raw bytes, not ZXing's text form, which would convert them to another character
    // encoding.
    const auto& payload = first.bytes();
    return {QrReading::Outcome::Found, {}, std::string(payload.begin(), payload.end())};
}

}  // namespace varnel::media
