/*
 * Formats a plugin transform as one line of text, nesting the debug text of its info and runtime.
 */
#include "plugins/plugin_transform.h"

#include "base/debug_text.h"

namespace varnel::plugins {

std::string PluginTransform::debug() const {
    return "PluginTransform { info: " + info_.debug() + ", plugin_id: " + base::debug_quote(plugin_id_) +
           ", runtime: " + runtime_->debug() + " }";
}

}  // namespace varnel::plugins
