#pragma once
// Deep links over a local socket, so that a URL given to a second start of the
// program reaches the instance already running. The first process to claim the
// instance lock in the private runtime folder listens on a socket there (mode
// 0600, peers of other users refused); a later process hands its URLs to it and
// learns that it should exit. Main thread only; the listener runs on it.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/deep_links.h"
#include "platform/service_result.h"

namespace varnel::platform {

class LocalDeepLinks final : public DeepLinkSource {
public:
    // Another instance runs (it holds the instance lock). It has been given the
    // URLs, unless `undelivered` says why not: a busy or stuck instance is still
    // the running one, and this start must not become a second.
    struct SecondInstance {
        std::optional<std::string> undelivered;
    };
    using Claim = std::variant<std::unique_ptr<LocalDeepLinks>, SecondInstance>;

    // `urls`: the deep links of this process's own command line. When this process
    // becomes the running instance they are its first event.
    static ServiceResult<Claim> claim(const std::filesystem::path& runtime_dir, std::vector<std::string> urls);
    ~LocalDeepLinks() override;

    void listen(DeepLinkHandler handler) override;

    struct Impl;

private:
    explicit LocalDeepLinks(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace varnel::platform
