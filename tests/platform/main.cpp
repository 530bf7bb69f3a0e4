// The platform tests run with a Qt GUI application, as the program does. The same
// program doubles as the second process of the deep-link tests:
//   test_platform --deep-link-client RUNTIME_DIR URL...
// exits 0 when the URLs went to the running instance, 4 when an instance runs but
// did not take them, 3 when it became the running instance itself, 1 on error.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstring>
#include <iostream>
#include <variant>

#include "backends/local_deep_links.h"

namespace {

int deep_link_client(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> urls(argv + 3, argv + argc);
    auto claim = varnel::platform::LocalDeepLinks::claim(argv[2], urls);
    if (!claim) {
        std::cerr << claim.error() << "\n";
        return 1;
    }
    auto* second = std::get_if<varnel::platform::LocalDeepLinks::SecondInstance>(&*claim);
    if (second == nullptr) return 3;
    if (second->undelivered) {
        std::cerr << *second->undelivered << "\n";
        return 4;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--deep-link-client") == 0) return deep_link_client(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
