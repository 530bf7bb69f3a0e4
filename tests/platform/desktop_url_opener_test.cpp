/*
 * Checks which URLs count as openable and that the opener passes on only such URLs. UrlCatcher
 * takes over several schemes in QDesktopServices, so what DesktopUrlOpener lets through for them
 * lands in a vector instead of starting a program. The moc output is included at the end because
 * the Q_OBJECT class is defined in this .cpp.
 */
#include "backends/desktop_url_opener.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include "desktop_test_support.h"

using namespace varnel::platform;
using namespace varnel::testing;

namespace {

// Stands in for the desktop's browser and mail program.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() {
        // Schemes the opener must refuse are caught too; otherwise an empty list would not show
        // that they were stopped. Qt calls the slot by the name given here, so the two must match.
        for (const char* scheme : {"http", "https", "mailto", "file", "javascript", "varnel"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
        }
    }
    ~UrlCatcher() override {
        // Handlers are process-wide, so each catcher takes its own off before the next test.
        for (const char* scheme : {"http", "https", "mailto", "file", "javascript", "varnel"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }
    std::vector<std::string> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url.toString().toStdString()); }
};

}  // namespace

TEST(UrlOpener, OnlyHttpHttpsAndMailtoUrlsAreOpenable) {
    // A listed scheme in either case is not enough: https needs a host, mailto an address, and a
    // space or newline refuses the URL.
    const std::pair<const char*, bool> cases[] = {
        {"https://example.com/path?q=1#frag", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"mailto:someone@example.com", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"varnel://settings", false},
        {"ftp://example.com", false},
        {"https://", false},
        {"https:///path-without-host", false},
        {"mailto:", false},
        {"https://exa mple.com", false},
        {"https://example.com/\nfile:///", false},
        {"example.com", false},
        {"", false},
    };
    for (const auto& [url, openable] : cases) EXPECT_EQ(is_openable_url(url), openable) << url;
}

TEST(DesktopUrlOpener, HandsAllowedUrlsToTheDesktopFromAnyThread) {
    UrlCatcher catcher;
    DesktopUrlOpener opener;
    ASSERT_TRUE(opener.open("https://example.com/a"));
    run_off_main_thread([&] { EXPECT_TRUE(opener.open("mailto:someone@example.com")); });
    // Compared without a wait: both URLs must have reached the catcher by the time open returns.
    EXPECT_EQ(catcher.opened, (std::vector<std::string>{"https://example.com/a", "mailto:someone@example.com"}));
}

TEST(DesktopUrlOpener, RefusedUrlsNeverReachTheDesktop) {
    UrlCatcher catcher;
    DesktopUrlOpener opener;
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "varnel://settings"}) {
        auto opened = opener.open(url);
        ASSERT_FALSE(opened) << url;
        EXPECT_EQ(opened.error(), "only http, https and mailto URLs are opened");
    }
    EXPECT_TRUE(catcher.opened.empty());
}

#include "desktop_url_opener_test.moc"
