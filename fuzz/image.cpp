// Image bytes from the fuzzer: the first byte picks a consumer, the rest is the
// file. 0 to 2 decode it in each sample layout; 3 to 6 run the image transforms
// (which decode, then resample, key or frame the picture) and the QR reader.
#include <array>
#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "media_api/image_decode.h"
#include "transforms/catalogue.h"

namespace {

using namespace varnel;

constexpr std::array kTransformIds = {"image_web_optimize", "background_removal", "screenshot_to_social", "qr_to_text"};

std::vector<std::unique_ptr<transforms::TransformHandler>> make_transforms() {
    auto catalogue = transforms::build_builtin_catalog();
    std::vector<std::unique_ptr<transforms::TransformHandler>> picked(kTransformIds.size());
    for (auto& transform : catalogue) {
        auto at = std::find(kTransformIds.begin(), kTransformIds.end(), transform->info().id);
        if (at != kTransformIds.end()) picked[static_cast<std::size_t>(at - kTransformIds.begin())] = std::move(transform);
    }
    for (auto& transform : picked) {
        if (!transform) std::abort();  // an image transform left the catalogue
    }
    return picked;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto image_transforms = make_transforms();
    if (size == 0) return 0;
    std::span<const std::uint8_t> file(data + 1, size - 1);
    constexpr std::array layouts = {media_api::image::Layout::Rgba, media_api::image::Layout::Rgb,
                                    media_api::image::Layout::GreyOrRgb};
    std::size_t pick = data[0] % (layouts.size() + image_transforms.size());
    if (pick < layouts.size()) {
        (void)media_api::image::decode(file, layouts[pick]);
        return 0;
    }
    auto content = transforms::ClipboardContent::with_image(std::vector<std::uint8_t>(file.begin(), file.end()));
    auto result = image_transforms[pick - layouts.size()]->execute(content);
    if (!result) (void)result.error().display();
    return 0;
}
