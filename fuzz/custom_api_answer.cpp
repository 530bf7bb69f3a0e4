// The custom API's answer handling outside the transform's run: the settings
// page's trial request (test_custom_api) on answers from the loopback peer, and
// the response path walk on any JSON. The first byte picks the mode; the first
// line of the rest is the response path, what follows it the raw answer (status
// line and headers included; kNextAnswer splits the answers of redirects).
//   0: the walk alone, on the answer as a body;
//   1: the trial as GET with a query parameter; 2: as POST with a key header.
// A POST trial's error text must never carry the key it sent.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands/bodies.h"
#include "formats/json_parse.h"
#include "fuzz_input.h"
#include "loopback_peer.h"
#include "transforms/builtin/custom_api.h"

namespace {

using namespace varnel;

constexpr std::string_view kKey = "sk-fuzz-9f2c";

commands::Answer trial(bool get) {
    nlohmann::json args = {{"url", "http://fuzz.invalid/test?x=1"}, {"method", get ? "GET" : "POST"}};
    if (get) {
        args["queryParam"] = "q";
    } else {
        args["authHeader"] = "X-Key";
        args["authValue"] = kKey;
        args["bodyTemplate"] = R"({"text": "{{content}}"})";
    }
    static const commands::CommandContext context{};
    return commands::bodies::test_custom_api(commands::Call{"test_custom_api", args, context});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_log();
    fuzz::route_requests_to_peer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return -1;
    std::string_view rest = fuzz::text_of(data + 1, size - 1);
    auto line_end = rest.find('\n');
    if (line_end == std::string_view::npos) return -1;
    std::string_view path = rest.substr(0, line_end);
    std::string_view answer = rest.substr(line_end + 1);
    switch (data[0] % 3) {
        case 0: {
            auto body = formats::json::parse(answer);
            if (body) (void)transforms::builtin::lookup_json_path(*body, path);
            return 0;
        }
        default: {
            fuzz::peer().load(answer);
            bool get = data[0] % 3 == 1;  // a GET trial sends no key
            auto result = trial(get);
            if (!get && !result.ok && result.text.find(kKey) != std::string::npos) {
                std::fprintf(stderr, "the trial's error text carries the key\n");
                std::abort();
            }
            return 0;
        }
    }
}
