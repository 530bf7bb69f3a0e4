// In-process timings of the media transforms: chart sizes, QR making and reading,
// and the image transforms, whose image input run-transform cannot feed.
// `bench_media --qr-to-text FILE` reads one PNG file the way a one-shot reader
// would (start-up included), for the side-by-side scenario. `bench_media --image ID
// FILE` runs one image transform once on a file and prints its outcome and the
// process's peak resident memory, for the memory scenario.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media_api/png.h"
#include "transforms/builtin/chart.h"
#include "transforms/builtin/image.h"
#include "transforms/builtin/qr.h"
#include "transforms/catalogue.h"

using namespace varnel;
using namespace varnel::transforms;

namespace {

// Finds the descriptor whose id matches and passes it to the given factory, so the transform
// carries the same record as in the catalogue. The id and the factory are separate arguments and
// must name the same transform; nothing here compares them. An id that the catalogue lacks aborts
// the process.
std::unique_ptr<TransformHandler> make(std::string_view id, builtin::Factory factory) {
    for (const auto& info : builtin_descriptors()) {
        if (info.id == id) return factory(info);
    }
    std::abort();
}

// Builds a CSV text of one header line and the given number of rows. The numbers come from a fixed
// seed, so each run charts the same data: the first step turns 7 into 3429651764, which gives the
// row "Product 0,764,269".
std::string table(int rows) {
    std::string text = "Item,Sales,Cost\n";
    unsigned seed = 7;
    for (int i = 0; i < rows; ++i) {
        // Unsigned arithmetic wraps by definition, so the overflow of this product is part of the
        // sequence and not undefined behaviour, as it would be with a signed int.
        seed = seed * 1103515245u + 12345u;
        text += "Product " + std::to_string(i) + "," + std::to_string(seed % 1000) + "," +
                std::to_string((seed >> 10) % 500) + "\n";
    }
    return text;
}

// A photo-like RGB picture: smooth gradients with some texture, as PNG.
std::vector<std::uint8_t> picture_png(std::uint32_t w, std::uint32_t h) {
    // Widening w first makes the whole product a size_t, three bytes per pixel: 1920 by 1080 needs
    // 6220800 bytes.
    std::vector<std::uint8_t> pixels(std::size_t{w} * h * 3);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &pixels[(std::size_t{y} * w + x) * 3];
            // Multiplying before dividing keeps the gradient; x / w alone would be 0 in integers.
            // At w = 1920 the last column gives 1919 * 255 / 1920 = 254, so the value stays within
            // a byte.
            p[0] = static_cast<std::uint8_t>(x * 255 / w);
            p[1] = static_cast<std::uint8_t>(y * 255 / h);
            // The mask keeps the blue channel between 0 and 63 and repeats the pattern every 64
            // pixels: x = 70 and y = 3 give 69, masked to 5.
            p[2] = static_cast<std::uint8_t>((x ^ y) & 0x3f);
        }
    }
    namespace png = media_api::png;
    return *png::encode({w, h, png::Color::Rgb, png::Level::Fast}, pixels.data());
}

// Callers build the transform and its input before this loop, so only execute is timed. The
// content is passed by const reference and used again for every iteration.
void run(benchmark::State& state, const TransformHandler& transform, const ClipboardContent& content) {
    for (auto _ : state) {
        auto result = transform.execute(content);
        // There are two ways to fail: no result at all, or a result whose success is false. Both
        // mark the benchmark as failed, since a quick refusal would otherwise be reported as a
        // fast transform.
        if (!result || !result->success) state.SkipWithError("transform failed");
        benchmark::DoNotOptimize(result);
    }
}

void BM_Chart(benchmark::State& state) {
    auto transform = make("tabular_to_chart", builtin::make_tabular_to_chart);
    run(state, *transform, ClipboardContent::plain(table(static_cast<int>(state.range(0)))));
}
BENCHMARK(BM_Chart)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_TextToQr(benchmark::State& state) {
    auto transform = make("text_to_qr", builtin::make_text_to_qr);
    std::string text(static_cast<std::size_t>(state.range(0)), 'x');
    run(state, *transform, ClipboardContent::plain(text));
}
BENCHMARK(BM_TextToQr)->Arg(32)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_QrToText(benchmark::State& state) {
    auto transform = make("qr_to_text", builtin::make_qr_to_text);
    std::string text = "https://example.com/varnel/download?release=1.0";
    // The picture is rendered once, ahead of the loop, so the time covers reading the code and not
    // making it. The view points into text, which outlives the call.
    auto png = builtin::render_qr_png({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    run(state, *transform, ClipboardContent::with_image(*png));
}
BENCHMARK(BM_QrToText)->Unit(benchmark::kMillisecond);

void BM_ImageWebOptimize(benchmark::State& state) {
    auto transform = make("image_web_optimize", builtin::make_image_web_optimize);
    // The two values of each Args pair arrive as width and height, in that order. The larger
    // registered size has four times the pixels of the smaller: 8294400 against 2073600.
    auto w = static_cast<std::uint32_t>(state.range(0)), h = static_cast<std::uint32_t>(state.range(1));
    run(state, *transform, ClipboardContent::with_image(picture_png(w, h)));
}
BENCHMARK(BM_ImageWebOptimize)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

void BM_BackgroundRemoval(benchmark::State& state) {
    auto transform = make("background_removal", builtin::make_background_removal);
    run(state, *transform, ClipboardContent::with_image(picture_png(1920, 1080)));
}
BENCHMARK(BM_BackgroundRemoval)->Unit(benchmark::kMillisecond);

void BM_ScreenshotToSocial(benchmark::State& state) {
    auto transform = make("screenshot_to_social", builtin::make_screenshot_to_social);
    run(state, *transform, ClipboardContent::with_image(picture_png(1920, 1080)));
}
BENCHMARK(BM_ScreenshotToSocial)->Unit(benchmark::kMillisecond);

int read_qr_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector here, and the transform is then given an
    // image of no bytes.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto transform = make("qr_to_text", builtin::make_qr_to_text);
    auto result = transform->execute(ClipboardContent::with_image(std::move(bytes)));
    if (!result || !result->success) return 1;
    std::fwrite(result->content->text->data(), 1, result->content->text->size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

// A null return means that the id is not offered to --image. The caller has to test for it before
// calling make, which would call the pointer. Each id here is also looked up in the catalogue by
// make, so the two spellings must agree.
builtin::Factory factory_of(std::string_view id) {
    if (id == "image_web_optimize") return builtin::make_image_web_optimize;
    if (id == "background_removal") return builtin::make_background_removal;
    if (id == "screenshot_to_social") return builtin::make_screenshot_to_social;
    if (id == "qr_to_text") return builtin::make_qr_to_text;
    return nullptr;
}

// The high-water mark of this program's own memory. (getrusage's figure would
// include the parent's before exec, which it keeps.)
long peak_resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The six characters of "VmHWM:" are cut off; stol then skips the blanks and stops before
        // the unit, so "VmHWM:   20480 kB" gives 20480. Without such a line the function returns
        // -1.
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// Prints "ok" or the failure's text, then the peak resident memory in KiB.
int run_image_file(const char* id, const char* path) {
    auto factory = factory_of(id);
    if (!factory) return 2;
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto result = make(id, factory)->execute(ClipboardContent::with_image(std::move(bytes)));
    // A failed transform is an outcome to report, not an error of this program: its text takes the
    // place of "ok" and the status is still 0. Only an unknown id gives status 2.
    std::string outcome = !result ? result.error().display() : result->success ? "ok" : result->error.value_or("");
    // The peak is read after execute has returned, so it includes working memory that the
    // transform has already released.
    std::printf("%s\n%ld\n", outcome.c_str(), peak_resident_kib());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The file modes are tried before the benchmark library is initialised, and each needs its
    // exact argument count. Any other command line goes on to the benchmarks, where Initialize
    // takes out the library's own flags.
    if (argc == 3 && std::strcmp(argv[1], "--qr-to-text") == 0) return read_qr_file(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "--image") == 0) return run_image_file(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
