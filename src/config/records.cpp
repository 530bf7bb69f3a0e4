/*
 * Implements the lookups and the compact text of the configuration records. Lookups return copies,
 * so changing a result does not change the configuration.
 */
#include "config/records.h"

#include "config/config_json.h"
#include "formats/json_writer.h"

namespace varnel::config {

std::string GlobalSettings::to_json_value() const {
    formats::json::Writer writer(formats::json::Layout::Compact);
    write_json(writer, *this);
    return writer.take();
}

bool AiConfig::has_api_key() const {
    if (!enabled || !default_provider) return false;
    // The default provider may name an entry that does not exist; that counts as having no key.
    auto provider = providers.find(*default_provider);
    return provider != providers.end() && provider->second.api_key_set;
}

TransformConfig AppConfig::transform_config_or_default(std::string_view id) const {
    // The map's transparent comparison lets a string_view be searched without building a string.
    auto entry = transforms.find(id);
    return entry == transforms.end() ? TransformConfig{} : entry->second;
}

void AppConfig::put_transform_config(std::string_view id, TransformConfig config) {
    // Replaces an existing entry whole, including its hotkey.
    transforms.insert_or_assign(std::string(id), std::move(config));
}

PluginConfig AppConfig::plugin_config_or_default(std::string_view id) const {
    auto entry = plugins.find(id);
    return entry == plugins.end() ? PluginConfig{} : entry->second;
}

}  // namespace varnel::config
