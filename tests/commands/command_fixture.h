#pragma once
// The commands over a started application state on a temporary configuration
// folder, a fake desktop and a task runner of the test's own. `call` routes one
// call as the page would and waits for its one answer.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "app_core/core_fixture.h"
#include "commands/router.h"
#include "common/desktop_fake.h"
#include "common/files.h"
#include "common/temp_config.h"

namespace varnel::commands {
// Failures show the answer as text.
inline void PrintTo(const Answer& answer, std::ostream* out) {
    *out << (answer.ok ? "value " : "error ") << answer.text.substr(0, 2000);
}
}  // namespace varnel::commands

namespace varnel::testing {

// A transform of the test's own: plain text in, the function's outcome out.
class TestTransform final : public transforms::DescribedTransform {
public:
    using Body = std::function<Result<transforms::TransformResult>(const transforms::ClipboardContent&)>;
    TestTransform(std::string id, std::string name, std::string description, Body body)
        : DescribedTransform(describe(std::move(id), std::move(name), std::move(description))), body_(std::move(body)) {}
    Result<transforms::TransformResult> execute(const transforms::ClipboardContent& content) const override {
        return body_(content);
    }

private:
    static transforms::TransformInfo describe(std::string id, std::string name, std::string description) {
        transforms::TransformInfo info;
        info.id = std::move(id);
        info.name = std::move(name);
        info.description = std::move(description);
        info.input_types = {"text/plain"};
        info.output_type = "text/plain";
        info.source = transforms::TransformSource::user();
        return info;
    }
    Body body_;
};

class CommandTest : public ::testing::Test {
protected:
    // Writes files into the configuration folder first when a test needs them.
    void start() {
        core_ = std::make_unique<StartedCore>();
        ASSERT_TRUE(*core_);
        desktop = std::make_shared<FakeDesktop>();
        tasks = std::make_unique<base::TaskRunner>();
        commands::CommandContext context{core_->core, desktop, tasks.get()};
        context.http_timeouts = http_timeouts;
        router = std::make_unique<commands::CommandRouter>(std::move(context));
    }
    void SetUp() override {
        if (start_in_setup_) start();
    }

    app_core::AppCore& core() { return *core_->core; }

    commands::Answer call(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
        auto answered = std::make_shared<std::promise<commands::Answer>>();
        auto answer = answered->get_future();
        router->route(commands::Invocation(command, std::move(args),
                                           [answered](commands::Answer a) { answered->set_value(std::move(a)); }));
        // A generous limit: only a hang gets here.
        if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << command << " was not answered";
            return commands::Answer::error("<no answer>");
        }
        return answer.get();
    }
    // The value of a call that must succeed.
    nlohmann::ordered_json value(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
        auto answer = call(command, std::move(args));
        EXPECT_TRUE(answer.ok) << command << ": " << answer.text;
        return answer.ok ? nlohmann::ordered_json::parse(answer.text) : nlohmann::ordered_json();
    }

    void add_transform(std::string id, std::string name, std::string description, TestTransform::Body body) {
        auto added = core().transform_registry->register_transform(
            std::make_unique<TestTransform>(std::move(id), std::move(name), std::move(description), std::move(body)));
        ASSERT_TRUE(added) << added.error().display();
    }

    std::string config_text() const { return read_file(home.config_dir() / "config.json"); }
    // Every later save fails: a folder stands where the file goes.
    void break_saves() const {
        std::filesystem::remove(home.config_dir() / "config.json");
        std::filesystem::create_directories(home.config_dir() / "config.json" / "blocked");
    }

    bool start_in_setup_ = true;
    base::http::Timeouts http_timeouts;  // of test_custom_api; set before start()
    TempConfigHome home;
    std::unique_ptr<StartedCore> core_;  // before the runner, which waits for its tasks when it goes
    std::shared_ptr<FakeDesktop> desktop;
    std::unique_ptr<base::TaskRunner> tasks;
    std::unique_ptr<commands::CommandRouter> router;
};

// A test that writes configuration files before the state starts.
class CommandTestOnFiles : public CommandTest {
protected:
    CommandTestOnFiles() { start_in_setup_ = false; }
};

}  // namespace varnel::testing
