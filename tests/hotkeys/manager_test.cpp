/*
 * Drives a HotkeyManager through registering, refusing, replacing and unregistering, and checks
 * that the hotkey-to-transform and transform-to-hotkey directions keep agreeing. The helpers read
 * the state back: one turns the list of bindings into a map so comparisons do not depend on its
 * order, the other checks that list against hotkey_for. The last two tests share one manager
 * between threads and compare its final state only after those threads are joined, because two
 * separate calls give one picture only when nobody writes between them.
 */
#include "hotkeys/manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

using varnel::AppError;
using varnel::hotkeys::HotkeyManager;

namespace {

using Bindings = std::map<std::string, std::string>;

// Filling a map would silently drop a hotkey listed twice, so the sizes are compared as well.
Bindings sorted(const HotkeyManager& manager) {
    auto list = manager.bindings();
    Bindings out(list.begin(), list.end());
    EXPECT_EQ(out.size(), list.size());
    return out;
}

// The two maps mirror each other: every binding is what hotkey_for answers for its
// transform, and each transform appears once.
void expect_mirrored(const HotkeyManager& manager, const std::vector<std::string>& ids) {
    auto list = manager.bindings();
    std::map<std::string, std::string> by_transform;
    for (const auto& [hotkey, id] : list) {
        // emplace reports false when the id is already in the map, which is how a transform
        // holding two hotkeys shows up.
        EXPECT_TRUE(by_transform.emplace(id, hotkey).second) << id << " bound twice";
        EXPECT_EQ(manager.hotkey_for(id), hotkey) << id;
    }
    // The loop above sees only ids that are bound. This one catches a reverse entry left behind:
    // an id missing from the list must get no hotkey either.
    for (const auto& id : ids) {
        if (!by_transform.contains(id)) {
            EXPECT_EQ(manager.hotkey_for(id), std::nullopt) << id;
        }
    }
}

}  // namespace

// Answers come in one spelling whatever was typed. "cmd + option + 1" loses its spaces, option
// becomes Alt, cmd becomes Meta, and Alt is put first, giving "Alt+Meta+1".
TEST(HotkeyManager, StoresAndAnswersTheDisplayForm) {
    HotkeyManager manager;
    ASSERT_TRUE(manager.register_hotkey("ctrl+k", "a"));
    ASSERT_TRUE(manager.register_hotkey("cmd + option + 1", "b"));
    EXPECT_EQ(manager.hotkey_for("a"), "Ctrl+K");
    EXPECT_EQ(manager.hotkey_for("b"), "Alt+Meta+1");
    EXPECT_EQ(manager.hotkey_for("c"), std::nullopt);
    EXPECT_EQ(sorted(manager), (Bindings{{"Alt+Meta+1", "b"}, {"Ctrl+K", "a"}}));
}

TEST(HotkeyManager, OneTransformPerHotkey) {
    HotkeyManager manager;
    ASSERT_TRUE(manager.register_hotkey("ctrl+alt+k", "first"));
    ASSERT_TRUE(manager.register_hotkey("Ctrl+Shift+V", "second"));

    // Another spelling of the same combination is the same binding.
    auto refused = manager.register_hotkey("Alt+Control+K", "second");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), AppError::Kind::HotkeyConflict);
    // The message shows the display form and the holder's id, not the spelling that was passed in.
    EXPECT_EQ(refused.error().display(), "Hotkey conflict: Ctrl+Alt+K is already bound to first");
    // The loser keeps its previous binding and nothing else moved.
    EXPECT_EQ(sorted(manager), (Bindings{{"Ctrl+Alt+K", "first"}, {"Ctrl+Shift+V", "second"}}));

    // Registering what a transform already holds, in any spelling, changes nothing.
    EXPECT_TRUE(manager.register_hotkey("K+ALT+CTRL", "first"));
    EXPECT_EQ(sorted(manager), (Bindings{{"Ctrl+Alt+K", "first"}, {"Ctrl+Shift+V", "second"}}));

    // Transform ids are compared exactly.
    EXPECT_FALSE(manager.register_hotkey("ctrl+alt+k", "First"));
}

TEST(HotkeyManager, OneHotkeyPerTransform) {
    HotkeyManager manager;
    ASSERT_TRUE(manager.register_hotkey("ctrl+1", "t"));
    // A second hotkey for the same transform replaces the first, so the list must hold one entry
    // and not two.
    ASSERT_TRUE(manager.register_hotkey("ctrl+2", "t"));
    EXPECT_EQ(manager.hotkey_for("t"), "Ctrl+2");
    EXPECT_EQ(sorted(manager), (Bindings{{"Ctrl+2", "t"}}));
    // The old text is free for another transform.
    EXPECT_TRUE(manager.register_hotkey("ctrl+1", "u"));
    expect_mirrored(manager, {"t", "u"});
}

TEST(HotkeyManager, ParseErrorsChangeNothing) {
    HotkeyManager manager;
    ASSERT_TRUE(manager.register_hotkey("ctrl+1", "t"));
    // One text is empty and the other has modifiers but no key. Both must fail as Hotkey errors,
    // which are distinct from HotkeyConflict.
    for (std::string bad : {"", "ctrl+shift"}) {
        auto refused = manager.register_hotkey(bad, "t");
        ASSERT_FALSE(refused) << bad;
        EXPECT_EQ(refused.error().kind(), AppError::Kind::Hotkey);
    }
    // The failed calls named "t" itself, so this shows that the old binding is not given up before
    // the new text has parsed.
    EXPECT_EQ(manager.hotkey_for("t"), "Ctrl+1");
}

TEST(HotkeyManager, UnregisterRemovesBothDirections) {
    HotkeyManager manager;
    ASSERT_TRUE(manager.register_hotkey("ctrl+1", "t"));
    ASSERT_TRUE(manager.register_hotkey("ctrl+2", "u"));
    // An id that was never registered is ignored, and the two real bindings stay.
    manager.unregister("nobody");
    EXPECT_EQ(sorted(manager).size(), 2u);
    manager.unregister("t");
    EXPECT_EQ(manager.hotkey_for("t"), std::nullopt);
    EXPECT_EQ(sorted(manager), (Bindings{{"Ctrl+2", "u"}}));
    // Unregistering twice is harmless. Afterwards "ctrl+1" is free, so "u" can move to it and
    // gives up "ctrl+2" in the same call.
    manager.unregister("t");
    EXPECT_TRUE(manager.register_hotkey("ctrl+1", "u"));
    EXPECT_EQ(sorted(manager), (Bindings{{"Ctrl+1", "u"}}));
}

// Writers race over a few hotkeys and transforms while readers look on: the maps
// never disagree, and of two transforms claiming one hotkey exactly one gets it.
TEST(HotkeyManager, ConcurrentUseKeepsTheMapsMirrored) {
    HotkeyManager manager;
    const std::vector<std::string> ids = {"t0", "t1", "t2", "t3", "t4", "t5"};
    // Five spellings but four combinations, since "ctrl+a" and "CTRL+A" are the same hotkey. Six
    // transforms therefore compete for four places.
    const std::vector<std::string> hotkeys = {"ctrl+a", "Control+B", "ctrl+c", "alt+a", "CTRL+A"};
    std::atomic<bool> stop{false};
    std::atomic<int> conflicts{0};

    std::vector<std::thread> writers;
    for (std::size_t w = 0; w < ids.size(); ++w) {
        writers.emplace_back([&, w] {
            for (int i = 0; i < 2000; ++i) {
                // Each writer walks through all the ids instead of keeping one: writer 2 starts at
                // "t2" and reaches "t0" at i = 4. Several threads thus change the same transform.
                const std::string& id = ids[(w + i) % ids.size()];
                // Every seventh step frees a hotkey, so bindings keep changing hands instead of
                // settling after the first few claims.
                if (i % 7 == 0) {
                    manager.unregister(id);
                } else if (auto r = manager.register_hotkey(hotkeys[(w * 3 + i) % hotkeys.size()], id); !r) {
                    // All the texts parse, so a conflict is the one acceptable failure.
                    EXPECT_EQ(r.error().kind(), AppError::Kind::HotkeyConflict);
                    ++conflicts;
                }
            }
        });
    }
    std::thread reader([&] {
        while (!stop) {
            auto list = manager.bindings();
            std::vector<std::string> bound;
            for (const auto& [hotkey, id] : list) bound.push_back(id);
            // Sorting puts equal ids side by side, where adjacent_find can see them.
            std::ranges::sort(bound);
            EXPECT_EQ(std::ranges::adjacent_find(bound), bound.end()) << "a transform bound twice";
            // The answers are dropped because a writer may change the binding after the list was
            // taken. The calls are there to read while others write.
            for (const auto& id : ids) (void)manager.hotkey_for(id);
        }
    });
    // The writers finish before the reader is told to stop, so the reader can look on during the
    // whole run.
    for (auto& t : writers) t.join();
    stop = true;
    reader.join();
    // Without a single conflict the run would not have tested the contested case.
    EXPECT_GT(conflicts, 0);
    expect_mirrored(manager, ids);
}

// Many transforms claim one free hotkey at once: exactly one wins, and every other
// one is told the winner's id.
TEST(HotkeyManager, ConcurrentClaimsOnOneHotkey) {
    // Each round starts with a fresh manager, which gives the race for a free hotkey fifty chances
    // to go wrong.
    for (int round = 0; round < 50; ++round) {
        HotkeyManager manager;
        // Each thread writes only its own element, so no lock is needed. The winner's element
        // stays empty.
        std::vector<std::string> holders(8);
        std::atomic<int> winners{0};
        std::vector<std::thread> claims;
        for (std::size_t i = 0; i < holders.size(); ++i) {
            claims.emplace_back([&, i] {
                // Odd and even threads spell the combination differently, so the claims collide
                // only if the texts are normalised before they are compared.
                auto r = manager.register_hotkey(i % 2 ? "ctrl+shift+x" : "Shift+Control+X", "t" + std::to_string(i));
                if (r) {
                    ++winners;
                } else {
                    holders[i] = r.error().existing_transform();
                }
            });
        }
        for (auto& t : claims) t.join();
        ASSERT_EQ(winners, 1);
        auto list = manager.bindings();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].first, "Ctrl+Shift+X");
        for (std::size_t i = 0; i < holders.size(); ++i) {
            if (list[0].second != "t" + std::to_string(i)) {
                EXPECT_EQ(holders[i], list[0].second);
            }
        }
    }
}
