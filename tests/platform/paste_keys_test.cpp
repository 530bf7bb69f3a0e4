#include <gtest/gtest.h>

#include "common/platform_fakes.h"
#include "platform/key_injector.h"

using namespace varnel::platform;
using namespace varnel::testing;

// The hotkey pipeline skips a failed key and goes on, answering the failure at the
// end; the paste command stops at the first failure and answers it. Either way the session is closed, which releases
// a Control still held.
TEST(PasteKeys, SequenceAndFailurePolicies) {
    struct Case {
        std::optional<std::string> failing;
        OnKeyFailure policy;
        bool ok;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {std::nullopt, OnKeyFailure::Stop, true,
         {"release modifiers", "press Control", "click V", "release Control", "close"}},
        {"click V", OnKeyFailure::Stop, false, {"release modifiers", "press Control", "close"}},
        {"click V", OnKeyFailure::Continue, false, {"release modifiers", "press Control", "release Control", "close"}},
        {"press Control", OnKeyFailure::Stop, false, {"release modifiers", "close"}},
    };
    for (const auto& c : cases) {
        FakeKeyInjector injector;
        injector.failing_event = c.failing;
        auto result = paste_after_hotkey(injector, nullptr, c.policy, PasteTiming{{}, {}});
        EXPECT_EQ(result.has_value(), c.ok) << c.failing.value_or("none");
        EXPECT_EQ(injector.events(), c.events) << c.failing.value_or("none");
    }
}

TEST(PasteKeys, NoInputConnectionSendsNothing) {
    FakeKeyInjector injector;
    injector.open_error = "cannot open the X display";
    FakeGlobalShortcuts shortcuts;
    auto result = paste_after_hotkey(injector, &shortcuts, OnKeyFailure::Continue, PasteTiming{{}, {}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, PasteError::Kind::NoKeyboardInput);
    EXPECT_EQ(result.error().text, "cannot open the X display");
    EXPECT_TRUE(injector.events().empty());
}

// Ctrl+V sent while another modifier is down would arrive as another combination
// (Ctrl+Alt+V is itself a hotkey); rather no paste than that one.
TEST(PasteKeys, ModifierThatStaysDownStopsThePaste) {
    FakeKeyInjector injector;
    injector.modifiers_held = {"Alt_L", "Super_L"};
    FakeGlobalShortcuts shortcuts;
    auto result = paste_after_hotkey(injector, &shortcuts, OnKeyFailure::Continue, PasteTiming{{}, {}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, PasteError::Kind::KeysHeld);
    EXPECT_EQ(result.error().text, "modifier keys are still held down: Alt_L, Super_L");
    EXPECT_EQ(injector.events(), (std::vector<std::string>{"release modifiers", "close"}));
    EXPECT_EQ(shortcuts.injections, 1);
}
