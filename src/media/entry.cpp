// The media module's entry: its two tables, and the program's log for the codecs'
// warnings.
#include <atomic>
#include <string_view>

#include "base/loadable_module.h"
#include "base/version.h"
#include "media/tables.h"

namespace varnel::media {
namespace {

std::atomic<const base::modules::Host*> host{nullptr};

const media_api::ImageTable kImages{
    image::decode,
    png::size_error,
    png::encode,
    png::encode_runs,
};

const transforms::builtin::media::DrawingTable kDrawing{
    render_chart_png,
    format_chart_x_label,
    format_chart_y_label,
    chart_y_top,
    chart_ticks,
    qr_symbol,
    read_qr,
};

}  // namespace

// The module's log, answered by the program's own.
bool log::enabled(std::string_view target, Level level) {
    const auto* h = host.load(std::memory_order_acquire);
    return h && h->log_enabled(target, level);
}

void log::write(std::string_view target, Level level, std::string_view message) {
    if (const auto* h = host.load(std::memory_order_acquire)) h->log_write(target, level, message);
}

}  // namespace varnel::media

extern "C" __attribute__((visibility("default"))) const void* varnel_module_entry(
    const char* version, const char* name, const varnel::base::modules::Host* host) {
    if (std::string_view(version) != varnel::kVersion) return nullptr;
    varnel::media::host.store(host, std::memory_order_release);
    std::string_view table(name);
    if (table == varnel::media_api::kImageTable) return &varnel::media::kImages;
    if (table == varnel::transforms::builtin::media::kDrawingTable) return &varnel::media::kDrawing;
    return nullptr;
}
