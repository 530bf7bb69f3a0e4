// Decodes every format whole and cut short; valgrind's memcheck reports any pixel
// handed out uninitialised, and this program fails when a cut file decodes while
// its pixel data is missing.
#include <valgrind/memcheck.h>

#include <cstdio>

#include "common/image_files.h"
#include "media/image_codecs.h"

using namespace varnel::media::image;
using namespace varnel::testing::images;

namespace {

int faults = 0;

// Decodes in every layout; a success must have every pixel byte initialised.
bool decodes(const Bytes& bytes) {
    bool any = false;
    for (Layout layout : {Layout::Rgba, Layout::Rgb, Layout::GreyOrRgb}) {
        auto image = varnel::media::image::decode(bytes, layout);
        if (!image) continue;
        any = true;
        if (image->size() && VALGRIND_CHECK_MEM_IS_DEFINED(image->pixels.get(), image->size()) != 0) ++faults;
    }
    return any;
}

}  // namespace

int main() {
    for (const auto& sample : every_format(37, 29)) {
        if (!decodes(sample.bytes)) {
            std::fprintf(stderr, "%s: the whole file does not decode\n", sample.name.c_str());
            ++faults;
        }
        // Every cut up to the last tenth, where the pixel data still lacks its end.
        const std::size_t size = sample.bytes.size(), step = std::max<std::size_t>(1, size / 97);
        for (std::size_t cut = 0; cut < size * 9 / 10; cut += step) {
            if (decodes(Bytes(sample.bytes.begin(), sample.bytes.begin() + static_cast<std::ptrdiff_t>(cut)))) {
                std::fprintf(stderr, "%s cut at %zu of %zu bytes decodes\n", sample.name.c_str(), cut, size);
                ++faults;
            }
        }
    }
    std::printf("%s\n", faults ? "memcheck: faults found" : "memcheck: every file decoded cleanly or failed");
    return faults ? 1 : 0;
}
