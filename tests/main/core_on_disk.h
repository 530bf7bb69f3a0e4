#pragma once
// A real application state on a temporary configuration folder, with extra test
// transforms whose outcome the test chooses.
#include <functional>
#include <memory>
#include <string>

#include "app_core/app_core.h"
#include "common/temp_config.h"
#include "transforms/model.h"

namespace varnel::testing {

// A plain-text transform that answers whatever its function gives.
class ScriptedTransform final : public transforms::TransformHandler {
public:
    using Body = std::function<Result<transforms::TransformResult>(const transforms::ClipboardContent&)>;
    ScriptedTransform(std::string id, std::string name, Body body) : body_(std::move(body)) {
        info_.id = std::move(id);
        info_.name = std::move(name);
        info_.input_types = {"text/plain"};
        info_.output_type = "text/plain";
        info_.source = transforms::TransformSource::user();
    }
    const transforms::TransformInfo& info() const override { return info_; }
    Result<transforms::TransformResult> execute(const transforms::ClipboardContent& content) const override {
        return body_(content);
    }

private:
    transforms::TransformInfo info_;
    Body body_;
};

class CoreOnDisk {
public:
    CoreOnDisk() : CoreOnDisk([](const TempConfigHome&) {}) {}
    // `prepare` writes into the configuration folder before the core reads it.
    explicit CoreOnDisk(const std::function<void(const TempConfigHome&)>& prepare) {
        prepare(home);
        auto created = app_core::AppCore::create();
        if (!created) throw std::runtime_error(created.error().display());
        core = *created;
    }

    void add(std::string id, std::string name, ScriptedTransform::Body body) {
        auto added = core->transform_registry->register_transform(
            std::make_unique<ScriptedTransform>(std::move(id), std::move(name), std::move(body)));
        if (!added) throw std::runtime_error(added.error().display());
    }

    void set_switches(bool notifications, bool auto_paste) {
        auto settings = core->get_settings();
        settings.show_notifications = notifications;
        settings.auto_paste = auto_paste;
        if (auto saved = core->update_settings(settings); !saved) throw std::runtime_error(saved.error().display());
    }

    TempConfigHome home;  // before the core: the core reads it
    std::shared_ptr<app_core::AppCore> core;
};

}  // namespace varnel::testing
