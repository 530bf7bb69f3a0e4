/*
 * Builds the text of a clipboard failure from its kind: fixed wording for the known kinds, and for
 * Unknown a sentence that carries the system's own description.
 */
#include "keytrial/clipboard.h"

namespace keytrial {

// `detail` is read for Unknown alone; with any other kind its content is dropped.
std::string describe(const ClipboardError& error) {
    switch (error.kind) {
        case ClipboardErrorKind::ContentNotAvailable:
            return "ContentNotAvailable - \"The clipboard contents were not available in the requested format or "
                   "the clipboard is empty.\"";
        case ClipboardErrorKind::ClipboardNotSupported:
            return "ClipboardNotSupported - \"The selected clipboard is not supported with the current system "
                   "configuration.\"";
        case ClipboardErrorKind::ClipboardOccupied:
            return "ClipboardOccupied - \"The native clipboard is not accessible due to being held by another "
                   "party.\"";
        case ClipboardErrorKind::ConversionFailure:
            // The wording, typo included, is fixed: scripts that read the report match on it.
            return "ConversionFailure - \"The image or the text that was about the be transferred to/from the "
                   "clipboard could not be converted to the appropriate format.\"";
        case ClipboardErrorKind::Unknown:
            break;
    }
    // The detail goes in as it stands, with no escaping of quotes: "timeout" ends the text as
    // `clipboard: timeout"`, and an empty detail leaves nothing after the colon.
    return "Unknown { .. } - \"Unknown error while interacting with the clipboard: " + error.detail + "\"";
}

}  // namespace keytrial
