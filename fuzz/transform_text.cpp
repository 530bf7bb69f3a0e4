// Every builtin transform that reads text, on clipboard text from the fuzzer: the
// first byte picks the transform (its index in kIds, modulo their count), the rest
// is the text. The transforms that send the text away (the custom API and the AI
// transforms, fuzzed on their answers in http_answer) and the script runner (it runs
// a program, and none is configured) are left out. The two that draw a picture
// (chart, QR code) take a large part of a second per run, so they have a target
// of their own: the same file built with VARNEL_FUZZ_PICTURES. A transform with an
// exact inverse (base64, escapes) must have its text give the input back.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "transforms/catalogue.h"

namespace {

using namespace varnel::transforms;

// Fixed order, so that a saved input keeps meaning the same transform; new text
// transforms go at the end.
constexpr std::array kPictureIds = {"tabular_to_chart", "text_to_qr"};
#ifdef VARNEL_FUZZ_PICTURES
constexpr auto kIds = kPictureIds;
#else
constexpr std::array kIds = {
    "html_to_markdown",   "markdown_to_html",   "css_to_tailwind",    "clean_text",         "paste_plain_text",
    "html_to_jsx",        "json_to_yaml",       "yaml_to_json",       "json_to_toml",       "csv_to_markdown",
    "csv_to_sql",         "csv_to_json",        "bullets_to_actions", "normalize_numbers",  "phi_redactor",
    "pii_redactor",       "thread_splitter",    "json_to_php",        "json_to_csharp",     "json_to_csv",
    "base64_encode_text", "base64_decode_text", "escape_string",      "unescape_string",
};
#endif

bool left_out(const TransformInfo& info) {
    if (info.runtime == RuntimeType::Ai || info.id == "custom_api" || info.id == "script_transform") return true;
    for (const auto& type : info.input_types) {
        if (type.starts_with("image/")) return true;  // fuzzed in image
    }
    bool picture = std::find(kPictureIds.begin(), kPictureIds.end(), info.id) != kPictureIds.end();
#ifdef VARNEL_FUZZ_PICTURES
    return !picture;
#else
    return picture;
#endif
}

// The transforms in kIds order. Stops the run when the catalogue has a text
// transform that kIds lacks, so that none goes unfuzzed.
std::vector<std::unique_ptr<TransformHandler>> make_transforms() {
    std::vector<std::unique_ptr<TransformHandler>> catalogue = build_builtin_catalog();
    std::vector<std::unique_ptr<TransformHandler>> picked(kIds.size());
    for (auto& transform : catalogue) {
        const TransformInfo& info = transform->info();
        if (left_out(info)) continue;
        auto at = std::find(kIds.begin(), kIds.end(), info.id);
        if (at == kIds.end()) {
            std::fprintf(stderr, "add the new text transform %s to transform_text.cpp\n", info.id.c_str());
            std::abort();
        }
        picked[static_cast<std::size_t>(at - kIds.begin())] = std::move(transform);
    }
    for (std::size_t i = 0; i < picked.size(); ++i) {
        if (!picked[i]) {
            std::fprintf(stderr, "%s is no longer a builtin text transform\n", kIds[i]);
            std::abort();
        }
    }
    return picked;
}

#ifndef VARNEL_FUZZ_PICTURES
// The transforms with an exact inverse: the inverse of their text gives the input back.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kInverses = {{
    {"base64_encode_text", "base64_decode_text"},
    {"escape_string", "unescape_string"},
}};

std::size_t index_of(std::string_view id) {
    return static_cast<std::size_t>(std::find(kIds.begin(), kIds.end(), id) - kIds.begin());
}

void check_round_trip(const std::vector<std::unique_ptr<TransformHandler>>& transforms, std::size_t picked,
                      const ClipboardContent& input, const TransformResult& result) {
    for (const auto& [id, inverse] : kInverses) {
        if (picked != index_of(id) || !result.success || !result.content || !result.content->text) continue;
        auto back = transforms[index_of(inverse)]->execute(ClipboardContent::plain(*result.content->text));
        if (!back || !back->success || !back->content || back->content->text != input.text) {
            std::fprintf(stderr, "%s does not give back what %.*s made\n", std::string(inverse).c_str(),
                         static_cast<int>(id.size()), id.data());
            std::abort();
        }
    }
}
#endif

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    varnel::fuzz::quiet_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto transforms = make_transforms();
    if (size == 0) return 0;
    std::size_t picked = data[0] % transforms.size();
    auto content = ClipboardContent::from_plain_text(varnel::fuzz::text_of(data + 1, size - 1));
    auto result = transforms[picked]->execute(content);
    if (!result) {
        (void)result.error().display();
        return 0;
    }
#ifndef VARNEL_FUZZ_PICTURES
    check_round_trip(transforms, picked, content, *result);
#endif
    return 0;
}
