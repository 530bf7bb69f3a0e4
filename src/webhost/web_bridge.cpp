/*
 * Carries calls from the settings page to the program's route and brings the answers back through
 * the reply signal, matched by the id the page chose. It also holds the global hotkeys suspended
 * under a timer that the page must keep renewing. Both slots check the window's current URL first,
 * since the channel object alone does not tell which document is calling. The injected script is
 * the page's half: it numbers calls, keeps their promises and settles them when reply arrives.
 */
#include "webhost/web_bridge.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QUrl>
#include <exception>

#include "webhost/log.h"
#include "webhost/web_host.h"

namespace varnel::webhost {

namespace {

constexpr std::string_view kLogTarget = "varnel::webview";

}  // namespace

std::string foreign_origin_text(std::string_view command) {
    return "Command " + std::string(command) + " refused: the window does not show Varnel's settings page";
}

WebBridge::WebBridge(std::function<QUrl()> current_url, BridgeRoute route, SuspendHotkeys suspend_hotkeys,
                     QObject* parent)
    : QObject(parent),
      current_url_(std::move(current_url)),
      route_(std::move(route)),
      suspend_hotkeys_(std::move(suspend_hotkeys)) {
    // Fires once, kRecordingLease after the last start, unless it is started again or stopped
    // before that.
    lease_.setSingleShot(true);
    connect(&lease_, &QTimer::timeout, this,
            [this] { end_hotkey_recording("the settings page stopped renewing its hotkey recording"); });
}

// Runs while the members still exist, so the callback can be called; otherwise the hotkeys would
// stay suspended after the page is gone.
WebBridge::~WebBridge() { end_hotkey_recording("the settings page closed"); }

void WebBridge::hotkeyRecording(bool active) {
    if (!is_page_origin(current_url_())) {
        log.warn(kLogTarget, "Refused a hotkey recording notice from a page outside the settings origin");
        return;
    }
    if (!active) {
        end_hotkey_recording("the settings page ended its hotkey recording");
        return;
    }
    // With no predicate set, recording is allowed. A refused notice also ends a recording that is
    // already running.
    if (recording_allowed_ && !recording_allowed_()) {
        end_hotkey_recording("the settings window is hidden");
        return;
    }
    // Starting a running timer begins its time anew: notices at 0 and 2000 ms hold the suspension
    // until 5000 ms.
    lease_.start(kRecordingLease);
    // A renewal finds suspended_ already true and does not call the service again. Without a
    // callback the flag stays false, so end_hotkey_recording never reaches set_suspended either.
    if (!suspended_ && suspend_hotkeys_) set_suspended(true, {});
}

// May be called repeatedly: when nothing is suspended it only stops the timer, and the reason is
// not logged.
void WebBridge::end_hotkey_recording(std::string_view why) {
    lease_.stop();
    if (suspended_) set_suspended(false, why);
}

void WebBridge::set_suspended(bool suspended, std::string_view why) {
    // The flag changes before the service is called and keeps its value if that call throws. After
    // a failed suspension, ending the recording therefore still asks for a resume.
    suspended_ = suspended;
    if (suspended) {
        log.info(kLogTarget, "Global hotkeys suspended while the settings page records a hotkey");
    } else {
        log.info(kLogTarget, "Global hotkeys resumed: {}", why);
    }
    // A failing service must not take the page's call, or the event loop, with it.
    try {
        suspend_hotkeys_(suspended);
    } catch (const std::exception& e) {
        log.error(kLogTarget, "Switching the global hotkeys failed: {}", e.what());
    }
}

void WebBridge::invoke(const QString& command, const QString& args_json, int id) {
    std::string name = command.toStdString();
    // Only our own page may reach the program, whatever else got into the window.
    if (!is_page_origin(current_url_())) {
        log.warn(kLogTarget, "Refused {} from a page outside the settings origin", name);
        emit reply(id, false, QString::fromStdString(foreign_origin_text(name)));
        return;
    }
    // Answers come from task threads too; they reach the page on the main thread,
    // and not at all once the bridge is gone.
    QPointer<WebBridge> self(this);
    // May run on any thread, so it only posts to the application object, which does not depend on
    // the bridge still existing. The guarded pointer is tested in the posted function, on the main
    // thread. Even an answer given during the route call arrives later through the event loop.
    // With no application left, the answer is dropped.
    BridgeAnswer answer = [self, id](bool ok, std::string text) {
        auto* app = QCoreApplication::instance();
        if (app == nullptr) return;
        QMetaObject::invokeMethod(
            app,
            [self, id, ok, text = std::move(text)] {
                if (self) emit self->reply(id, ok, QString::fromStdString(text));
            },
            Qt::QueuedConnection);
    };
    // Nothing may escape into the event loop: a failure is this call's answer.
    try {
        // The route gets a copy of answer, so the original is still usable in the handler below.
        // Should the route answer and then throw, the page ignores the second reply because its id
        // is no longer pending.
        route_(name, args_json.toStdString(), answer);
    } catch (const std::exception& e) {
        log.error(kLogTarget, "Command {} failed: {}", name, e.what());
        answer(false, "Command " + name + " failed: " + e.what());
    }
}

// Injecting the script twice is harmless to the page, as it returns when window.varnel exists.
// Missing arguments are sent as {}, and a value that JSON cannot express rejects the promise
// without a call. Calls queued before the channel is up are sent in order once it connects, while
// only the latest recording notice is kept. If the transport is not there yet, connecting waits
// for DOMContentLoaded.
QString WebBridge::bootstrap_script() {
    // The text is split around kChannelName so that the script looks up the object under the same
    // constant the C++ side uses. A successful payload must be JSON, or the promise is rejected; a
    // failed one is passed on as plain text.
    return QStringLiteral(R"JS(
(function () {
  'use strict';
  if (window.varnel) return;
  var pending = new Map();
  var queued = [];
  var bridge = null;
  var nextId = 1;
  function send(call) { bridge.invoke(call.name, call.args, call.id); }
  function invoke(name, args) {
    return new Promise(function (resolve, reject) {
      var text;
      try {
        text = JSON.stringify(args === undefined ? {} : args);
      } catch (e) {
        reject(String(e));
        return;
      }
      if (typeof name !== 'string' || text === undefined) {
        reject('a call needs a command name and JSON arguments');
        return;
      }
      var call = { name: name, args: text, id: nextId++ };
      pending.set(call.id, { resolve: resolve, reject: reject });
      if (bridge) send(call); else queued.push(call);
    });
  }
  // Fire-and-forget; the latest notice made before the channel is up goes once it is.
  var recording = null;
  function hotkeyRecording(active) {
    try {
      if (bridge) bridge.hotkeyRecording(active === true); else recording = active === true;
    } catch (e) {}
  }
  Object.defineProperty(window, 'varnel', {
    value: Object.freeze({ invoke: invoke, hotkeyRecording: hotkeyRecording }),
    writable: false, enumerable: false, configurable: false
  });
  function connect() {
    new QWebChannel(qt.webChannelTransport, function (channel) {
      bridge = channel.objects.)JS") +
           QString::fromLatin1(kChannelName) + QStringLiteral(R"JS(;
      bridge.reply.connect(function (id, ok, payload) {
        var call = pending.get(id);
        if (!call) return;
        pending.delete(id);
        if (!ok) { call.reject(payload); return; }
        var value;
        try { value = JSON.parse(payload); } catch (e) { call.reject('the program sent an unreadable answer'); return; }
        call.resolve(value);
      });
      queued.splice(0).forEach(send);
      if (recording !== null) { bridge.hotkeyRecording(recording); recording = null; }
    });
  }
  if (window.qt && window.qt.webChannelTransport) connect();
  else document.addEventListener('DOMContentLoaded', connect, { once: true });
})();
)JS");
}

}  // namespace varnel::webhost
