// The media module's entry: its two tables, and the program's log for the codecs'
// warnings.
#include <atomic>
#include <string_view>

#include "media/tables.h"
#include "support/loadable_module.h"
#include "support/logging.h"
#include "support/version.h"

namespace varnel {
namespace {

std::atomic<const support::modules::Host*> host{nullptr};

const support::media::ImageTable kImages{
    support::image::decode,
    support::png::size_error,
    support::png::encode,
    support::png::encode_runs,
};

const transforms::builtin::media::DrawingTable kDrawing{
    transforms::builtin::render_chart_png,
    transforms::builtin::format_chart_x_label,
    transforms::builtin::format_chart_y_label,
    transforms::builtin::chart_y_top,
    transforms::builtin::chart_ticks,
    transforms::builtin::media::qr_symbol,
    transforms::builtin::media::read_qr,
};

}  // namespace

// The log facade's two calls, answered by the program's own log.
bool log::enabled(std::string_view target, Level level) {
    const auto* h = host.load(std::memory_order_acquire);
    return h && h->log_enabled(target, level);
}

void log::write(std::string_view target, Level level, std::string_view message) {
    if (const auto* h = host.load(std::memory_order_acquire)) h->log_write(target, level, message);
}

}  // namespace varnel

extern "C" __attribute__((visibility("default"))) const void* varnel_module_entry(
    const char* version, const char* name, const varnel::support::modules::Host* host) {
    if (std::string_view(version) != varnel::kVersion) return nullptr;
    varnel::host.store(host, std::memory_order_release);
    std::string_view table(name);
    if (table == varnel::support::media::kImageTable) return &varnel::kImages;
    if (table == varnel::transforms::builtin::media::kDrawingTable) return &varnel::kDrawing;
    return nullptr;
}
