#include "plugins/plugin_transform.h"

#include "support/debug_text.h"

namespace varnel::plugins {

std::string PluginTransform::debug() const {
    return "PluginTransform { info: " + info_.debug() + ", plugin_id: " + support::debug_quote(plugin_id_) +
           ", runtime: " + runtime_->debug() + " }";
}

}  // namespace varnel::plugins
