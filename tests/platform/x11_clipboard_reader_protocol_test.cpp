// The clipboard reader's side of the selection conversation, against scripted
// owners: no display needed.
#include "backends/x11_clipboard_reader_protocol.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

using namespace varnel::platform;
using namespace varnel::platform::selection;

// One reply to a property read. `after` is the number of bytes still unread behind this one, as
// X11 reports it.
struct Read {
    Type type;
    int format;
    std::string bytes;
    unsigned long after = 0;
};

// One answer of the owner: silence, a refusal, or a property read in one or more reads.
struct Step {
    enum Kind { Silent, Refuse, Answer } kind = Answer;
    // More than one entry means a property longer than one read; none at all means the owner
    // agreed but left no property.
    std::vector<Read> reads;
};

// Plays a script in place of a live owner. convert and await_piece each use up one step and load
// its reads, read_property hands those out in order, and delete_property drops the rest. The
// offsets asked for and the number of deletes are kept for the test to check.
class ScriptedOwner final : public Owner {
public:
    explicit ScriptedOwner(std::deque<Step> steps) : steps_(std::move(steps)) {}

    // The target asked for is ignored: the script alone decides the answer, so a case lists its
    // steps in the order the reader asks.
    ServiceResult<bool> convert(Target) override {
        auto step = next();
        if (step.kind == Step::Silent) return service_error("silent");
        if (step.kind == Step::Refuse) return false;
        reads_.assign(step.reads.begin(), step.reads.end());
        return true;
    }
    ServiceResult<Piece> read_property(long offset) override {
        offsets.push_back(offset);
        if (reads_.empty()) return Piece{};
        // Copied to a member before the pop, so the bytes stay valid until the next read.
        held_ = reads_.front();
        reads_.pop_front();
        // The format is the number of bits in an item, so 16 bytes at format 32 count as 4 items.
        // Format 0 is caught first, as it would divide by zero.
        unsigned long items = held_.format == 0 ? 0 : held_.bytes.size() / (held_.format / 8);
        return Piece{held_.type, held_.format, items, held_.after, held_.bytes};
    }
    void delete_property() override {
        reads_.clear();
        ++deletes;
    }
    ServiceResult<void> await_piece() override {
        auto step = next();
        // A refusal makes no sense between pieces, so it counts as silence here.
        if (step.kind != Step::Answer) return service_error("silent");
        reads_.assign(step.reads.begin(), step.reads.end());
        return {};
    }

    std::vector<long> offsets;
    int deletes = 0;

private:
    Step next() {
        // A script that has run out acts as a silent owner, so a reader that asks too often gets
        // an error instead of hanging.
        if (steps_.empty()) return {Step::Silent, {}};
        Step step = steps_.front();
        steps_.pop_front();
        return step;
    }
    std::deque<Step> steps_;
    std::deque<Read> reads_;
    Read held_;
};

Step answer(Type type, std::string bytes, int format = 8) { return {Step::Answer, {{type, format, std::move(bytes)}}}; }
const Step kRefuse{Step::Refuse, {}};
const Step kSilent{Step::Silent, {}};

}  // namespace

TEST(ClipboardReaderProtocol, OwnerAnswersBecomeTextOrErrors) {
    const std::string no_text = "the clipboard holds no text";
    const std::string image(4, '\x89');
    struct Case {
        const char* what;
        std::deque<Step> steps;
        ServiceResult<std::string> expected;
    };
    // A refusal or an answer of an unfitting type moves the reader to its next target, and after
    // three it reports no text. The type must fit the target asked for: Latin-1 is not taken for
    // the first, nor UTF-8 for the third. The cap case holds 2 bytes with kMaxText - 1 still to
    // come, one byte too many, so the limit is tested without building a huge text.
    const std::vector<Case> cases = {
        {"UTF-8 at once", {answer(Type::Utf8String, "h\xC3\xA9llo")}, "h\xC3\xA9llo"},
        {"ill-formed UTF-8 is mended", {answer(Type::Utf8Mime, "a\xFF")}, "a\xEF\xBF\xBD"},
        {"Latin-1 after two refusals", {kRefuse, kRefuse, answer(Type::String, "caf\xE9")}, "caf\xC3\xA9"},
        {"text ends at its first NUL", {answer(Type::Utf8String, std::string("ab\0cd", 5))}, "ab"},
        {"an answer in another encoding is passed over",
         {answer(Type::String, "x"), answer(Type::Other, image), answer(Type::Utf8String, "y")}, service_error(no_text)},
        {"only an image", {answer(Type::Other, image), answer(Type::Other, image), answer(Type::Other, image)},
         service_error(no_text)},
        {"no property at all", {{Step::Answer, {}}, kRefuse, kRefuse}, service_error(no_text)},
        {"32-bit items are no text bytes", {answer(Type::Utf8String, std::string(16, 'a'), 32)}, ""},
        {"silence", {kSilent}, service_error("silent")},
        {"INCR pieces until an empty one",
         {answer(Type::Incr, std::string(8, '\0'), 32), answer(Type::Utf8String, "ab"), answer(Type::Utf8String, "cd"),
          answer(Type::Utf8String, "")},
         "abcd"},
        {"INCR owner that falls silent", {answer(Type::Incr, "", 32), answer(Type::Utf8String, "ab")},
         service_error("silent")},
        // The last piece's type decides, as the owner said it last.
        {"INCR ending in another type", {answer(Type::Incr, "", 32), answer(Type::Utf8String, "ab"), answer(Type::Other, ""),
                                         kRefuse, kRefuse}, service_error(no_text)},
        {"over the cap", {{Step::Answer, {{Type::Utf8String, 8, "ab", kMaxText - 1}}}},
         service_error("the clipboard text exceeds 256 MiB")},
    };
    for (const auto& c : cases) {
        // A new owner for each case, since the reader uses the script up.
        ScriptedOwner owner(c.steps);
        EXPECT_EQ(read_text(owner), c.expected) << c.what;
    }
}

// A property longer than one read is taken from the offsets the protocol counts in.
TEST(ClipboardReaderProtocol, LongPropertiesAreReadOnFromTheirOffset) {
    // The first read gives 8 bytes and says 3 are left. Offsets count 32-bit units, so the next
    // read starts at 8 / 4 = 2 and brings "bcd".
    ScriptedOwner owner({{Step::Answer, {{Type::Utf8String, 8, std::string(8, 'a'), 3}, {Type::Utf8String, 8, "bcd"}}}});
    EXPECT_EQ(read_text(owner), "aaaaaaaabcd");
    EXPECT_EQ(owner.offsets, (std::vector<long>{0, 2}));
    // Deleting drops the unread rest, so it may happen only once the last part is in.
    EXPECT_EQ(owner.deletes, 1);
}
