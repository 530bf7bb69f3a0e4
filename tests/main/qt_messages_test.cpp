// Qt's messages reach the program's log under its own target: the chatty ones at
// debug, so that the default filter hides them, and critical ones as errors.
#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QtGlobal>

#include "common/log_capture.h"
#include "main/qt_messages.h"

namespace vt = varnel::testing;
namespace vlog = varnel::log;

namespace {

Q_LOGGING_CATEGORY(engine_context, "qt.webenginecontext")

// Puts back whatever handler was installed before, so that other tests see Qt's own.
class RoutedQtMessages {
public:
    RoutedQtMessages() {
        previous_ = qInstallMessageHandler(nullptr);
        varnel::main::route_qt_messages_to_log();
    }
    ~RoutedQtMessages() { qInstallMessageHandler(previous_); }

private:
    QtMessageHandler previous_ = nullptr;
};

void send_one_of_each() {
    qCInfo(engine_context) << "GL Type: disabled";
    qDebug("a debug message");
    qWarning("a warning");
    qCritical("a critical one");
}

}  // namespace

TEST(QtMessages, GoToTheLogAtDebugAndCriticalOnesAsErrors) {
    vt::LogCapture capture("debug");
    RoutedQtMessages routed;
    send_one_of_each();

    std::vector<std::pair<vlog::Level, std::string>> seen;
    for (const auto& record : capture.records()) {
        if (record.target == varnel::main::kQtLogTarget) seen.emplace_back(record.level, record.message);
    }
    std::vector<std::pair<vlog::Level, std::string>> expected = {
        {vlog::Level::Debug, "qt.webenginecontext: GL Type: disabled"},
        {vlog::Level::Debug, "a debug message"},
        {vlog::Level::Debug, "a warning"},
        {vlog::Level::Error, "a critical one"},
    };
    EXPECT_EQ(seen, expected);
}

TEST(QtMessages, TheDefaultFilterShowsOnlyTheCriticalOnes) {
    vt::LogCapture capture("info");
    RoutedQtMessages routed;
    send_one_of_each();
    EXPECT_EQ(capture.messages(varnel::main::kQtLogTarget), std::vector<std::string>{"a critical one"});
}
