// The media module's entry: its two tables, and the program's log for the codecs'
// warnings.
#include <string_view>

#include "base/loadable_module.h"
#include "base/version.h"
#include "media/tables.h"

namespace varnel::media {
namespace {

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

}  // namespace varnel::media

extern "C" __attribute__((visibility("default"))) const void* varnel_module_entry(
    const char* version, const char* name, const varnel::base::modules::Host* host) {
    // The caller reads the tables through an untyped pointer, so both sides must agree on their
    // layout; a different version gets null before the host is touched. Both strings must be
    // non-null and end in NUL.
    if (std::string_view(version) != varnel::kVersion) return nullptr;
    varnel::media::log.set_host(host);
    std::string_view table(name);
    // The tables are static constants, so the caller borrows them and frees nothing.
    if (table == varnel::media_api::kImageTable) return &varnel::media::kImages;
    if (table == varnel::transforms::builtin::media::kDrawingTable) return &varnel::media::kDrawing;
    return nullptr;
}
