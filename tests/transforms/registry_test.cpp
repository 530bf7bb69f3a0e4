#include "transforms/registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "transforms/catalogue.h"

using namespace varnel;
using namespace varnel::transforms;

namespace {

// Answers with its tag followed by the input text, or with the tag alone when the content has no
// text. tag_ is public so that a test can read it from the registered object.
class Echo : public TransformHandler {
public:
    Echo(std::string id, std::optional<std::string> hotkey = std::nullopt, std::string tag = "") : tag_(std::move(tag)) {
        info_.id = std::move(id);
        info_.name = "Name of " + info_.id;
        info_.input_types = {"text/plain"};
        info_.output_type = "text/plain";
        info_.hotkey = std::move(hotkey);
    }
    const TransformInfo& info() const override { return info_; }
    Result<TransformResult> execute(const ClipboardContent& content) const override {
        return TransformResult::ok_text(tag_ + content.text.value_or(""));
    }
    std::string tag_;

private:
    TransformInfo info_;
};

// Reads the listed copy, not the object's own descriptor. An unknown id is reported as a test
// failure, since its nullopt would otherwise look like a transform without a hotkey.
std::optional<std::string> hotkey_of(const TransformRegistry& r, const std::string& id) {
    for (const auto& info : r.list()) {
        if (info.id == id) return info.hotkey;
    }
    ADD_FAILURE() << "no " << id;
    return std::nullopt;
}

}  // namespace

TEST(TransformRegistry, RefusesDuplicateIdsAndKeepsTheFirst) {
    TransformRegistry r;
    ASSERT_TRUE(r.register_transform(std::make_unique<Echo>("a", std::nullopt, "first")));
    auto dup = r.register_transform(std::make_unique<Echo>("a", std::nullopt, "second"));
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error().display(), "Transform error: Transform with ID 'a' already registered");
    EXPECT_EQ(r.count(), 1u);
    EXPECT_EQ(r.list().size(), 1u);
    // The tag proves that the refused registration did not replace the first object; the count
    // alone would not show it.
    EXPECT_EQ(r.get("a")->as<Echo>()->tag_, "first");
    EXPECT_EQ(r.get("A"), nullptr);
}

TEST(TransformRegistry, EnablingChangesOnlyTheListedCopy) {
    TransformRegistry r;
    ASSERT_TRUE(r.register_transform(std::make_unique<Echo>("a")));
    ASSERT_TRUE(r.set_enabled("a", false));
    EXPECT_FALSE(r.list()[0].enabled);
    EXPECT_FALSE(r.descriptor("a")->enabled);
    EXPECT_EQ(r.descriptor("A"), std::nullopt);
    EXPECT_TRUE(r.get("a")->info().enabled);
    auto missing = r.set_enabled("zz", true);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "Transform not found: zz");
}

TEST(TransformRegistry, HotkeyTakeOverRules) {
    TransformRegistry r;
    ASSERT_TRUE(r.register_transform(std::make_unique<Echo>("a", "Ctrl+Alt+A")));
    ASSERT_TRUE(r.register_transform(std::make_unique<Echo>("b", "Ctrl+Alt+B")));

    // A takes B's hotkey: B loses it and is named.
    auto taken = r.set_hotkey("a", "Ctrl+Alt+B");
    ASSERT_TRUE(taken);
    // The Result holds an optional pair of id and name. The outer check is for success, this one
    // for whether another transform lost its hotkey.
    ASSERT_TRUE(*taken);
    EXPECT_EQ(**taken, std::make_pair(std::string("b"), std::string("Name of b")));
    EXPECT_EQ(hotkey_of(r, "a"), "Ctrl+Alt+B");
    EXPECT_EQ(hotkey_of(r, "b"), std::nullopt);
    EXPECT_EQ(r.get("b")->info().hotkey, "Ctrl+Alt+B");  // the object's own descriptor never changes

    // Setting the hotkey A already holds answers none.
    EXPECT_EQ(*r.set_hotkey("a", "Ctrl+Alt+B"), std::nullopt);
    // Clearing touches no one else.
    ASSERT_TRUE(r.set_hotkey("b", "Ctrl+Alt+C"));
    EXPECT_EQ(*r.set_hotkey("a", std::nullopt), std::nullopt);
    EXPECT_EQ(hotkey_of(r, "b"), "Ctrl+Alt+C");
    // Same keys written differently are not a conflict here.
    EXPECT_EQ(*r.set_hotkey("a", "alt+ctrl+c"), std::nullopt);
    EXPECT_EQ(hotkey_of(r, "b"), "Ctrl+Alt+C");
    // An unknown id still clears the holder, then fails.
    auto missing = r.set_hotkey("zz", "Ctrl+Alt+C");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "Transform not found: zz");
    EXPECT_EQ(hotkey_of(r, "b"), std::nullopt);
}

// Each thread registers 25 ids of its own (even i) and 25 shared ones (odd i). Of 400 attempts, 8
// * 25 + 25 = 225 succeed and 175 are refused, whatever the interleaving.
TEST(TransformRegistry, ConcurrentUseStaysConsistent) {
    TransformRegistry r;
    constexpr int kThreads = 8, kPerThread = 50;
    std::vector<std::thread> threads;
    std::atomic<int> refused{0};
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Half the ids collide across threads; exactly one registration of each wins.
                std::string id = (i % 2 ? "shared" : "own" + std::to_string(t)) + std::to_string(i);
                // Only five hotkeys exist for all the ids, so the threads keep taking them from
                // one another while others read the list.
                if (!r.register_transform(std::make_unique<Echo>(id, "K" + std::to_string(i % 5)))) ++refused;
                (void)r.get(id);
                (void)r.list();
                (void)r.set_hotkey(id, "K" + std::to_string((i + t) % 5));
                (void)r.set_enabled(id, i % 3 == 0);
            }
        });
    }
    // All threads must end before the counts are compared, and before the registry they refer to
    // is destroyed.
    for (auto& t : threads) t.join();
    std::size_t expected = kThreads * kPerThread / 2 + kPerThread / 2;
    EXPECT_EQ(r.count(), expected);
    auto list = r.list();
    EXPECT_EQ(list.size(), expected);
    EXPECT_EQ(refused.load(), kThreads * kPerThread - static_cast<int>(expected));
    for (const auto& info : list) EXPECT_NE(r.get(info.id), nullptr);
}
