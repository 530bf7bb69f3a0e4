#pragma once
// Deep links: URLs of the scheme "varnel" that the desktop hands to the program.
// The listener gets one payload per event: a JSON array of the URL strings.
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace varnel::platform {

using DeepLinkHandler = std::function<void(const std::string& payload)>;

class DeepLinkSource {
public:
    virtual ~DeepLinkSource() = default;
    // Installs the listener (on the main thread). URLs that arrived before it are
    // delivered to it once the event loop runs.
    virtual void listen(DeepLinkHandler handler) = 0;
};

// The arguments that are deep links: those that start with "varnel:" (any case).
std::vector<std::string> deep_link_urls_from_args(std::span<const std::string> args);

// The JSON array of the URLs, the payload form.
std::string deep_link_payload(const std::vector<std::string>& urls);

}  // namespace varnel::platform
