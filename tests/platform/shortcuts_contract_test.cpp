// The fake shortcut service that tests of the shell use must refuse what the real
// one refuses; both run the same cases.
#include <gtest/gtest.h>

#include "backends/x11_global_shortcuts.h"
#include "common/platform_fakes.h"
#include "shortcut_recorder.h"

using namespace varnel::platform;
using namespace varnel::testing;

namespace {

// Has no general body: a service type added to the list needs its own specialisation, or the tests
// do not link.
template <typename Service>
std::unique_ptr<GlobalShortcuts> make_service();

template <>
std::unique_ptr<GlobalShortcuts> make_service<FakeGlobalShortcuts>() {
    return std::make_unique<FakeGlobalShortcuts>();
}

template <>
std::unique_ptr<GlobalShortcuts> make_service<X11GlobalShortcuts>() {
    auto service = X11GlobalShortcuts::open();
    // Opening can fail, for instance without an X server. The throw leaves the fixture's
    // construction, and gtest reports it as a failure of that test.
    if (!service) throw std::runtime_error(service.error());
    return std::move(*service);
}

template <typename Service>
struct ShortcutsContract : ::testing::Test {
    // Must stay declared before `service`: members are destroyed in reverse order, so the service
    // and the handlers it may still hold go before the recorder they point to.
    ShortcutRecorder recorder;
    std::unique_ptr<GlobalShortcuts> service = make_service<Service>();
};

using Services = ::testing::Types<FakeGlobalShortcuts, X11GlobalShortcuts>;
TYPED_TEST_SUITE(ShortcutsContract, Services);

}  // namespace

TYPED_TEST(ShortcutsContract, RegistrationRules) {
    // `this->` is needed because the fixture is a template base, whose members are not found by
    // plain name.
    auto& service = *this->service;
    auto handler = this->recorder.handler();
    ASSERT_TRUE(service.register_shortcut(shortcut("ctrl+alt+u"), handler));
    // Lookup goes by the parsed shortcut, not by the spelling it was registered with.
    EXPECT_TRUE(service.is_registered(shortcut("Ctrl+Alt+U")));

    auto twice = service.register_shortcut(shortcut("ctrl+alt+u"), handler);
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error(), "ctrl+alt+u is already registered");
    ASSERT_TRUE(service.register_shortcut(shortcut("ctrl+pageup"), handler));
    EXPECT_FALSE(service.register_shortcut(shortcut("ctrl+pgup"), handler));  // one key, two names
    EXPECT_FALSE(service.register_shortcut(shortcut("ctrl+alt+u"), nullptr));

    // Unregistering frees the key: a second attempt is an error, and the same shortcut can be
    // registered again.
    ASSERT_TRUE(service.unregister_shortcut(shortcut("ctrl+alt+u")));
    EXPECT_FALSE(service.is_registered(shortcut("ctrl+alt+u")));
    auto unknown = service.unregister_shortcut(shortcut("ctrl+alt+u"));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "ctrl+alt+u is not registered");
    EXPECT_TRUE(service.register_shortcut(shortcut("ctrl+alt+u"), handler));
}
