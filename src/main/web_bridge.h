#pragma once
// The settings page's one way into the program: `window.varnel.invoke(name,
// args)`, a promise that resolves with the decoded JSON answer or rejects with
// the plain error text. The host injects a small script that defines it over a
// web channel and queues the calls made before the channel is up; every call then
// reaches WebBridge::invoke, which answers it exactly once through `reply`.
#include <QObject>
#include <QString>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

class QUrl;

namespace varnel::main {

// Answers one call: ok with compact JSON text, or not ok with the error text. May
// be called from any thread, once.
using BridgeAnswer = std::function<void(bool ok, std::string text)>;
// Takes one call of the page to the command layer.
using BridgeRoute = std::function<void(std::string command, nlohmann::json args, BridgeAnswer answer)>;

class WebBridge final : public QObject {
    Q_OBJECT
public:
    // `current_url` tells which document is in the window when a call arrives.
    WebBridge(std::function<QUrl()> current_url, BridgeRoute route, QObject* parent = nullptr);

    // The web channel's name of the bridge object, as the injected script uses it.
    static constexpr const char* kChannelName = "varnelBridge";

    // The script that defines window.varnel.invoke; needs qwebchannel.js before it.
    static QString bootstrap_script();

public slots:
    void invoke(const QString& command, const QString& args_json, int id);

signals:
    void reply(int id, bool ok, const QString& payload);

private:
    std::function<QUrl()> current_url_;
    BridgeRoute route_;
};

// The text a call gets when the window does not show our page.
std::string foreign_origin_text(std::string_view command);

}  // namespace varnel::main
