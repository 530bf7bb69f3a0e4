// The commands of the settings page on argument objects from the fuzzer: the first
// byte picks the command, the rest is the JSON argument object. They run through
// the dispatcher on a started application state in a temporary configuration
// folder, with an in-memory key store and the tests' fake desktop. Left out are the
// two commands that can reach the network (running a transform, which may be the
// custom API or an AI one, and the custom API test).
#include <stdlib.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <vector>

#include "app_core/app_core.h"
#include "commands/dispatcher.h"
#include "common/desktop_fake.h"
#include "formats/json_parse.h"
#include "fuzz_input.h"

namespace {

using namespace varnel;

constexpr std::array<std::string_view, 2> kLeftOut = {"execute_transform", "test_custom_api"};

app_core::CoreServices in_memory_keys(ai::AiServiceHolder& holder) {
    auto keys = std::make_shared<std::map<std::string, std::string, std::less<>>>();
    auto mutex = std::make_shared<std::mutex>();
    app_core::CoreServices services;
    services.get_api_key = [keys, mutex](std::string_view provider) -> Result<std::optional<std::string>> {
        std::lock_guard guard(*mutex);
        auto it = keys->find(provider);
        return it == keys->end() ? std::nullopt : std::optional(it->second);
    };
    services.store_api_key = [keys, mutex](std::string_view provider, std::string_view key) -> Result<void> {
        std::lock_guard guard(*mutex);
        (*keys)[std::string(provider)] = std::string(key);
        return {};
    };
    services.delete_api_key = [keys, mutex](std::string_view provider) -> Result<void> {
        std::lock_guard guard(*mutex);
        keys->erase(std::string(provider));
        return {};
    };
    services.ai_holder = &holder;
    return services;
}

struct Commands {
    ai::AiServiceHolder holder;
    commands::CommandContext context;
    base::TaskRunner tasks;
    std::vector<const commands::CommandSpec*> specs;
    std::filesystem::path folder;

    Commands() {
        char name[] = "/tmp/varnel-fuzz-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        folder = name;
        setenv("XDG_CONFIG_HOME", name, 1);
        auto core = app_core::AppCore::create(in_memory_keys(holder));
        if (!core) {
            std::fprintf(stderr, "command_args: start-up failed: %s\n", core.error().display().c_str());
            std::abort();
        }
        auto desktop = std::make_shared<testing::FakeDesktop>();
        desktop->add_window("main");
        desktop->clipboard = "clipboard text";
        context = commands::CommandContext{*core, desktop, &tasks};
        for (const auto& spec : commands::command_table()) {
            if (std::find(kLeftOut.begin(), kLeftOut.end(), spec.name) == kLeftOut.end()) specs.push_back(&spec);
        }
    }
    ~Commands() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quiet_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Commands commands;
    if (size == 0) return -1;
    auto args = formats::json::parse(fuzz::text_of(data + 1, size - 1));
    if (!args) return -1;
    const commands::CommandSpec& spec = *commands.specs[data[0] % commands.specs.size()];
    auto answered = std::make_shared<std::promise<commands::Answer>>();
    auto answer = answered->get_future();
    commands::Invocation invocation(std::string(spec.name), std::move(*args),
                                    [answered](commands::Answer a) { answered->set_value(std::move(a)); });
    if (!commands::invoke_dispatch(commands.context, invocation)) std::abort();  // a name of the table itself
    answer.wait();  // libFuzzer's time-out catches an answer that never comes
    return 0;
}
