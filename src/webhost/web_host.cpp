#include "webhost/web_host.h"

#include <QBuffer>
#include <QChildEvent>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include "webhost/log.h"
#include "webhost/content_policy.h"
#include "webhost/page_assets.h"

// QtGui's hook for the context every other one shares with; exported for the web
// engine, which composites through it.
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace varnel::webhost {

namespace {

constexpr std::string_view kLogTarget = "varnel::webview";

class PageSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QUrl url = job->requestUrl();
        if (!is_page_origin(url) || job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        auto served = serve_asset(embedded_assets(), url.path(QUrl::FullyEncoded).toStdString(), page_policy());
        if (!served) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* body = new QBuffer(job);
        body->setData(served->body.data(), qsizetype(served->body.size()));
        body->open(QIODevice::ReadOnly);
        job->reply(QByteArray::fromStdString(served->mime), body);
    }
};

// Keeps the window on our page.
class LockedPage final : public QWebEnginePage {
public:
    LockedPage(QWebEngineProfile* profile, QUrl home, QObject* parent)
        : QWebEnginePage(profile, parent), home_(std::move(home)) {
        // The engine asks about every navigation but those to about: documents;
        // the window goes back to the page from those too.
        connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
            if (url.isEmpty() || is_page_origin(url)) return;
            log.warn(kLogTarget, "The settings window left its page; loading it again");
            setUrl(home_);
        });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) override {
        if (is_page_origin(url)) return true;
        log.warn(kLogTarget, "Refused to leave the settings page for another origin ({} frame)",
                  is_main_frame ? "main" : "sub");
        return false;
    }

    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override {
        log.debug(kLogTarget, "console ({}) {}:{}: {}", int(level), source.toStdString(), line, message.toStdString());
    }

private:
    QUrl home_;
};

// Drops never reach the engine, which would otherwise open a dropped file.
class DropGuard final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ChildAdded:
                // The engine's render widget comes and goes with the page.
                if (auto* child = static_cast<QChildEvent*>(event)->child(); child && child->isWidgetType()) {
                    child->installEventFilter(this);
                }
                return false;
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
                event->ignore();
                return true;
            default: return false;
        }
    }
};

QString channel_scripts() {
    QFile channel(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString text;
    if (channel.open(QIODevice::ReadOnly)) {
        text = QString::fromUtf8(channel.readAll());
    } else {
        log.error(kLogTarget, "The web channel's script is missing; the settings page cannot reach Varnel");
    }
    return text + QStringLiteral("\n") + WebBridge::bootstrap_script();
}

void lock_down(QWebEngineSettings& settings) {
    settings.setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings.setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings.setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings.setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings.setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings.setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings.setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings.setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
}

}  // namespace

void register_page_scheme() {
    if (!QWebEngineUrlScheme::schemeByName(kPageScheme).name().isEmpty()) return;
    QWebEngineUrlScheme scheme(kPageScheme);
    // A host-style scheme gets a real origin, so the policy's 'self' matches it;
    // module scripts load in CORS mode and need CorsEnabled. Not local: the page
    // gets no access to local files.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

bool is_page_origin(const QUrl& url) {
    return url.scheme() == QLatin1String(kPageScheme) && url.host() == QLatin1String(kPageHost) && url.port() == -1 &&
           url.userInfo().isEmpty();
}

QUrl page_url(std::string_view content) {
    QUrl url;
    url.setScheme(kPageScheme);
    url.setHost(kPageHost);
    url.setPath(QStringLiteral("/") + QString::fromUtf8(content.data(), qsizetype(content.size())));
    return url;
}

const std::string& page_policy() {
    static const std::string policy = compose_policy(kContentSecurityPolicy, script_hash_sources(embedded_assets()));
    return policy;
}

void prepare_engine_scheme(platform::ColourScheme scheme) {
    // Chromium reports light unless told otherwise, and takes this only at its start.
    if (scheme != platform::ColourScheme::Dark) return;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--force-dark-mode")) return;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --force-dark-mode").trimmed());
}

namespace {

// The engine draws with the GPU only through a context shared with the
// application's. Made here, before the engine's first start, rather than as the
// program starts, which would map the GL driver (some 50 MB) into a tray program
// that may never show its window. Without it the engine draws in software.
QWebEngineProfile* start_engine_profile() {
    QOpenGLContext* shared = qt_gl_global_share_context();
    if (!shared || !shared->isValid()) {
        auto* context = new QOpenGLContext(qApp);
        if (context->create()) {
            qt_gl_set_global_share_context(context);
            delete shared;  // the stand-in: nothing else holds it
        } else {
            log.info(kLogTarget, "No OpenGL context to share; the settings page draws in software");
            delete context;
        }
    }
    return new QWebEngineProfile(static_cast<QObject*>(nullptr));
}

}  // namespace

SettingsPageView::SettingsPageView(std::string_view content, BridgeRoute route, SuspendHotkeys suspend_hotkeys,
                                   platform::ColourScheme scheme, QWidget* parent)
    : QWidget(parent),
      profile_((prepare_engine_scheme(scheme), start_engine_profile())),
      view_(new QWebEngineView(this)),
      started_scheme_(scheme),
      scheme_(scheme) {
    // No storage name: nothing of the page is kept on disk.
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile_->installUrlSchemeHandler(kPageScheme, new PageSchemeHandler(profile_));

    auto* page = new LockedPage(profile_, page_url(content), view_);
    page_ = page;
    lock_down(*page->settings());
    // Until the page draws, the view shows the page's own background, never white.
    page->setBackgroundColor(page_background(scheme));

    QWebEngineScript bridge_script;
    bridge_script.setName(QStringLiteral("varnel-bridge"));
    bridge_script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge_script.setWorldId(QWebEngineScript::MainWorld);
    bridge_script.setRunsOnSubFrames(false);
    bridge_script.setSourceCode(channel_scripts());
    page->scripts().insert(bridge_script);

    bridge_ = new WebBridge([page] { return page->url(); }, std::move(route), std::move(suspend_hotkeys), page);
    bridge_->set_recording_allowed([this] { return isVisible(); });
    // A page that loads again or lost its renderer no longer renews a recording.
    connect(page, &QWebEnginePage::loadStarted, bridge_,
            [this] { bridge_->end_hotkey_recording("the settings page loads again"); });
    connect(page, &QWebEnginePage::renderProcessTerminated, bridge_,
            [this] { bridge_->end_hotkey_recording("the settings page's renderer ended"); });
    auto* channel = new QWebChannel(page);
    channel->registerObject(QString::fromLatin1(WebBridge::kChannelName), bridge_);
    page->setWebChannel(channel);

    view_->setPage(page);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    view_->setAcceptDrops(false);
    auto* guard = new DropGuard(view_);
    view_->installEventFilter(guard);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    page->setUrl(page_url(content));
}

void SettingsPageView::end_hotkey_recording() { bridge_->end_hotkey_recording("the settings window closed"); }

// The engine's own scheme is fixed at its start; a later change reaches the page
// through the debugging protocol's media emulation, over a tools page that is
// made only when the scheme first changes.
void SettingsPageView::set_scheme(platform::ColourScheme scheme) {
    if (scheme == scheme_) return;
    scheme_ = scheme;
    page_->setBackgroundColor(page_background(scheme));
    if (devtools_ == nullptr) {
        if (scheme == started_scheme_) return;
        devtools_ = new QWebEnginePage(profile_, this);
        connect(devtools_, &QWebEnginePage::loadFinished, this, [this](bool) { send_scheme(); });
        page_->setDevToolsPage(devtools_);
        return;
    }
    send_scheme();
}

void SettingsPageView::send_scheme() {
    const char* value = scheme_ == platform::ColourScheme::Dark ? "dark" : "light";
    const QString command = QStringLiteral(
        "JSON.stringify({id: 1000000, method: 'Emulation.setEmulatedMedia', params: "
        "{media: '', features: [{name: 'prefers-color-scheme', value: '%1'}]}})").arg(QLatin1String(value));
    devtools_->runJavaScript(QStringLiteral(
        "DevToolsHost.sendMessageToEmbedder(JSON.stringify({id: 0, method: 'dispatchProtocolMessage', params: [%1]}))")
                                 .arg(command));
}

SettingsPageView::~SettingsPageView() {
    // The pages must go before their profile.
    delete devtools_;
    delete view_;
    delete profile_;
}

}  // namespace varnel::webhost
