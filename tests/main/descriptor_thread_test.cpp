/*
 * Checks that the application descriptor is built on a thread of its own with a large stack, and
 * that a failed build comes back as a value. build_descriptor_on_thread answers one variant: the
 * descriptor, a mark that the body threw, or the error of a thread that did not start. The first
 * test measures the thread from inside the body, then pins the descriptor's contents; the second
 * forces both failures.
 */
#include "shell/descriptor_thread.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/version.h"
#include "keychain/identity.h"

using namespace varnel::shell;

TEST(DescriptorThread, BuildsTheDescriptorOnAThreadWithAnEightMebibyteStack) {
    std::size_t stack = 0;
    bool on_other_thread = false;
    // Taken out here because inside the body pthread_self() names the new thread.
    pthread_t main_thread = pthread_self();
    auto outcome = build_descriptor_on_thread([&] {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
        on_other_thread = !pthread_equal(pthread_self(), main_thread);
        return descriptor_thread_body();
    });
    ASSERT_TRUE(std::holds_alternative<AppDescriptor>(outcome));
    EXPECT_TRUE(on_other_thread);
    // 8388608 is 8 * 1024 * 1024; a larger stack passes too.
    EXPECT_GE(stack, std::size_t{8388608});

    const auto& descriptor = std::get<AppDescriptor>(outcome);
    EXPECT_EQ(descriptor.identifier, varnel::keychain::kAppIdentifier);
    EXPECT_EQ(descriptor.identifier.size(), 17u);
    EXPECT_EQ(descriptor.version, varnel::kVersion);
    ASSERT_EQ(descriptor.windows.size(), 1u);
    const auto& window = descriptor.windows[0];
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.title, "Varnel");
    EXPECT_FALSE(window.visible);
    EXPECT_TRUE(window.center);
    EXPECT_EQ(std::make_pair(window.width, window.height), std::make_pair(900, 650));
    EXPECT_EQ(std::make_pair(window.min_width, window.min_height), std::make_pair(700, 500));
    EXPECT_EQ(deep_link_schemes(descriptor), std::vector<std::string>{"varnel"});
    EXPECT_EQ(descriptor.service_settings.dump(),
              R"({"deep-link":{"desktop":{"schemes":["varnel"]}},"shell":{"open":true}})");
}

TEST(DescriptorThread, AFaultOrAThreadThatCannotStartLeavesNoDescriptor) {
    auto faulted = build_descriptor_on_thread([]() -> AppDescriptor { throw std::runtime_error("boom"); });
    EXPECT_TRUE(std::holds_alternative<DescriptorPanicked>(faulted));

    // A stack of 2^60 bytes is more than the address space can hold, so the thread cannot be
    // created.
    auto unstartable = build_descriptor_on_thread(descriptor_thread_body, std::size_t{1} << 60);
    ASSERT_TRUE(std::holds_alternative<ThreadStartFailed>(unstartable));
    EXPECT_NE(std::get<ThreadStartFailed>(unstartable).error.find("os error"), std::string::npos);
}
