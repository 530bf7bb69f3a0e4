#pragma once
// The clipboard reader's side of the selection conversation, apart from the X11
// calls that carry it: which targets to ask for, how the property's pieces add up
// (INCR included), what counts as text and how large it may grow. It needs no
// display, so a hostile owner can be played without one.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/service_result.h"

namespace varnel::platform::selection {

// A clipboard text longer than this is refused rather than held in memory.
inline constexpr std::size_t kMaxText = std::size_t{256} << 20;

// The targets asked for, in this order.
enum class Target { Utf8String, Utf8Mime, String };
// The type an owner gave its answer, as far as the reader tells them apart.
enum class Type { Utf8String, Utf8Mime, String, Incr, Other };

// One read of the property, as the display hands it over.
struct Piece {
    Type type = Type::Other;
    int format = 0;             // 8, 16 or 32; 0 when there is no property
    unsigned long items = 0;    // of `format` bits each
    unsigned long after = 0;    // bytes still unread on the server
    std::string_view bytes;     // the items as the client holds them
};

// The owner of the clipboard as the reader reaches it.
class Owner {
public:
    virtual ~Owner() = default;
    // Asks for the selection as `target`, into the property. False when the owner
    // refuses the target; an error when it stays silent.
    virtual ServiceResult<bool> convert(Target target) = 0;
    // The property from `offset` (in 32-bit units). `bytes` lasts until the next call.
    virtual ServiceResult<Piece> read_property(long offset) = 0;
    virtual void delete_property() = 0;
    // Waits until the owner puts the next INCR piece; an error when it stays silent.
    virtual ServiceResult<void> await_piece() = 0;
};

// The clipboard's text as valid UTF-8 up to its first NUL: UTF-8 text, then
// Latin-1 text. Errors: no text; the owner's silence; a text over kMaxText.
ServiceResult<std::string> read_text(Owner& owner);

}  // namespace varnel::platform::selection
