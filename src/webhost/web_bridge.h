#pragma once
// The settings page's one way into the program: `window.varnel.invoke(name,
// args)`, a promise that resolves with the decoded JSON answer or rejects with
// the plain error text. The host injects a small script that defines it over a
// web channel and queues the calls made before the channel is up; every call then
// reaches WebBridge::invoke, which answers it exactly once through `reply`.
//
// Beside it, `window.varnel.hotkeyRecording(active)` tells the program that the
// page records a hotkey: the global hotkeys stay suspended while the latest
// `true` is younger than the lease and no `false` came since, so that the keys
// reach the page. The page renews it while recording; anything that stops the
// page from renewing (a new load, a crashed renderer, the window hidden, the
// bridge gone) ends it at once.
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "webhost/page_module.h"

class QUrl;

namespace varnel::webhost {

class WebBridge final : public QObject {
    Q_OBJECT
public:
    // `current_url` tells which document is in the window when a call arrives.
    WebBridge(std::function<QUrl()> current_url, BridgeRoute route, SuspendHotkeys suspend_hotkeys = {},
              QObject* parent = nullptr);
    ~WebBridge() override;

    // How long one `true` of the page holds the hotkeys suspended.
    static constexpr std::chrono::milliseconds kRecordingLease{3000};

    // The web channel's name of the bridge object, as the injected script uses it.
    static constexpr const char* kChannelName = "varnelBridge";

    // The script that defines window.varnel.invoke; needs qwebchannel.js before it.
    static QString bootstrap_script();

    // A page that cannot be seen records nothing: while this answers false, a
    // `true` of the page is ignored.
    void set_recording_allowed(std::function<bool()> allowed) { recording_allowed_ = std::move(allowed); }
    // Resumes the hotkeys if the page had them suspended; `why` goes to the log.
    void end_hotkey_recording(std::string_view why);
    bool hotkeys_suspended() const { return suspended_; }

public slots:
    void invoke(const QString& command, const QString& args_json, int id);
    void hotkeyRecording(bool active);

signals:
    void reply(int id, bool ok, const QString& payload);

private:
    void set_suspended(bool suspended, std::string_view why);

    std::function<QUrl()> current_url_;
    BridgeRoute route_;
    SuspendHotkeys suspend_hotkeys_;
    std::function<bool()> recording_allowed_;
    QTimer lease_;
    bool suspended_ = false;
};

// The text a call gets when the window does not show our page.
std::string foreign_origin_text(std::string_view command);

}  // namespace varnel::webhost
