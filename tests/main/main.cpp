// The tray program's tests run with a Qt GUI application inside with-desktop, as the
// program does. The same program doubles as the desktop's helper process of the
// end-to-end tests: test_main --desktop-peers FILE (see desktop_peers.h).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstring>

#include "desktop_peers.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--desktop-peers") == 0) return varnel::testing::run_desktop_peers(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
