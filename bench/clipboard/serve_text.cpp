// Puts a file's text on the CLIPBOARD through the tray program's own clipboard
// service and keeps serving it until standard input closes. Driven by
// scenarios/clipboard_paste.py, which times pastes from it against xclip.
#include <QGuiApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "backends/qt_clipboard.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: bench_serve_text FILE\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QGuiApplication app(argc, argv);
    varnel::platform::QtClipboard clipboard;
    // The service is called from task threads, as the program does.
    std::thread writer([&] {
        auto written = clipboard.write_text(text);
        std::printf(written ? "serving\n" : "failed\n");
        std::fflush(stdout);
        if (!written) QMetaObject::invokeMethod(&app, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    });
    QSocketNotifier closed(0, QSocketNotifier::Read);
    QObject::connect(&closed, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    int status = app.exec();
    writer.join();
    return status;
}
