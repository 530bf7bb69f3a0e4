// The round trip against a scripted clipboard, the renderer's options, and the
// program itself where there is no display.
#include "common/run_tool.h"
#include "keytrial/expected_output.h"
#include "keytrial/keytrial.h"
#include "keytrial/markdown.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>

namespace keytrial {
namespace {

using testing::kHtml;
using testing::kUntouchedOutput;

// Behaves like a clipboard nobody else uses, except for the one operation told to
// fail and the text another program puts there before the first read.
class ScriptedClipboard final : public Clipboard {
public:
    // Compared with a counter that starts at 0 and runs over sets and reads together, so -1
    // matches no call.
    int fail_call = -1;  // 0: first set, 1: first read, 2: second set, 3: second read
    ClipboardError failure;
    std::optional<std::string> replaced_before_first_read;
    std::vector<std::string> written;

    // The failing call is counted too, but leaves both written and the content as they were. A
    // test can thus tell a refused text from an accepted one.
    std::expected<void, ClipboardError> set_text(std::string_view text) override {
        if (calls_++ == fail_call) return std::unexpected(failure);
        written.emplace_back(text);
        content_ = text;
        return {};
    }
    std::expected<std::string, ClipboardError> get_text() override {
        int call = calls_++;
        if (call == fail_call) return std::unexpected(failure);
        // Call 1 is the first read only because the round trip goes set, read, set, read. The
        // replacement becomes the content itself, so it stays until the second set overwrites it.
        // If this read is the one told to fail, the line above returns first and no replacement
        // happens.
        if (call == 1 && replaced_before_first_read) content_ = *replaced_before_first_read;
        return content_;
    }

private:
    // Shared by both operations; separate counters would break the numbering that fail_call and
    // the replacement rely on.
    int calls_ = 0;
    std::string content_;
};

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Collects both streams in memory, so a test can compare the complete text and the status without
// starting a process.
Outcome run(Clipboard& clipboard) {
    std::ostringstream out, err;
    int status = run_keytrial(clipboard, out, err);
    return {status, out.str(), err.str()};
}

// "thread 'main' failed at LOCATION:" and the message, each on a line of its own.
struct Report {
    std::string location;
    std::string message;
};

// Splits at the first colon that ends a line, so the colons inside a location do no harm. For
// "thread 'main' failed at a.cpp:12:\nboom\n" the head is 24 long and line_end is 32: the location
// is the 8 characters from 24, "a.cpp:12", and the message starts at 34 with 39 - 32 - 3 = 4
// characters, "boom". Text of another shape gives an empty Report, which then fails the caller's
// comparisons.
Report parse_report(const std::string& err) {
    const std::string head = "thread 'main' failed at ";
    std::size_t line_end = err.find(":\n");
    if (!err.starts_with(head) || line_end == std::string::npos || !err.ends_with("\n")) return {};
    return {err.substr(head.size(), line_end - head.size()), err.substr(line_end + 2, err.size() - line_end - 3)};
}

TEST(Keytrial, UntouchedClipboardPrintsEveryStep) {
    ScriptedClipboard clipboard;
    Outcome result = run(clipboard);
    EXPECT_EQ(result.status, 0);
    // Pins the length of the constant itself, so an accidental edit of the expected text shows up
    // apart from a change in the program.
    EXPECT_EQ(kUntouchedOutput.size(), 424u);
    EXPECT_EQ(result.out, kUntouchedOutput);
    EXPECT_EQ(result.err, "");
    // Two writes in this order: the markdown, then the HTML rendered from what was read back.
    EXPECT_EQ(clipboard.written, (std::vector<std::string>{std::string(kMarkdown), std::string(kHtml)}));
}

TEST(Keytrial, FailedStepKeepsEarlierLinesAndReportsKindAndLocation) {
    struct Step {
        const char* message;
        // The cut is at the first place this text occurs. For step 0 that leaves 29 bytes, the
        // title and a blank line. The last entry starts with a newline because the blank line
        // before step 5 is printed only after the final read succeeds.
        const char* printed_up_to;  // the output stops right before this
    };
    // The order is that of fail_call: the index of an entry is also the number of the clipboard
    // call that fails.
    const Step steps[] = {
        {"Failed to set clipboard", "1. Set"},
        {"Failed to read", "2. Verified"},
        {"Failed to write HTML", "4. Wrote"},
        {"Failed to read final", "\n5. Final"},
    };
    struct Kind {
        ClipboardError error;
        const char* description;
    };
    // Only Unknown has a detail here, and its description must end with that detail; the other
    // kinds have fixed descriptions.
    const Kind kinds[] = {
        {{ClipboardErrorKind::ContentNotAvailable, {}},
         "ContentNotAvailable - \"The clipboard contents were not available in the requested format or the "
         "clipboard is empty.\""},
        {{ClipboardErrorKind::ClipboardNotSupported, {}},
         "ClipboardNotSupported - \"The selected clipboard is not supported with the current system "
         "configuration.\""},
        {{ClipboardErrorKind::ClipboardOccupied, {}},
         "ClipboardOccupied - \"The native clipboard is not accessible due to being held by another party.\""},
        {{ClipboardErrorKind::ConversionFailure, {}},
         "ConversionFailure - \"The image or the text that was about the be transferred to/from the clipboard "
         "could not be converted to the appropriate format.\""},
        {{ClipboardErrorKind::Unknown, "the connection to the X server was lost"},
         "Unknown { .. } - \"Unknown error while interacting with the clipboard: the connection to the X server "
         "was lost\""},
    };
    // Gathers the locations of all 4 x 5 = 20 failures. A set of exactly four means that a step
    // reports the same place whatever the kind of error, and that no two steps share one.
    std::set<std::string> locations;
    for (int step = 0; step < 4; ++step) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(steps[step].message) + " / " + kind.description);
            // A new clipboard for each pair, since the call counter and the content carry over
            // from one run to the next.
            ScriptedClipboard clipboard;
            clipboard.fail_call = step;
            clipboard.failure = kind.error;
            Outcome result = run(clipboard);
            EXPECT_EQ(result.status, 101);
            EXPECT_EQ(result.out, kUntouchedOutput.substr(0, kUntouchedOutput.find(steps[step].printed_up_to)));
            Report report = parse_report(result.err);
            EXPECT_TRUE(report.location.starts_with("src/bin/keytrial/keytrial.cpp:")) << result.err;
            EXPECT_EQ(report.message, std::string(steps[step].message) + ": " + kind.description);
            locations.insert(report.location);
        }
    }
    EXPECT_EQ(locations.size(), 4u) << "each step reports its own location";
}

TEST(Keytrial, RendersWhatItReadsAndCountsBytes) {
    struct Case {
        const char* read;
        const char* html;
        const char* count_line;
    };
    const Case cases[] = {
        // Another program replaced the text: that text is printed, rendered and written.
        {"Other *text*", "<p>Other <em>text</em></p>\n", "4. Wrote HTML to clipboard (27 chars)\n"},
        // 15 characters, 17 bytes.
        {"# Grüße", "<h1>Grüße</h1>\n", "4. Wrote HTML to clipboard (17 chars)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        ScriptedClipboard clipboard;
        clipboard.replaced_before_first_read = c.read;
        Outcome result = run(clipboard);
        EXPECT_EQ(result.status, 0);
        // The HTML already ends its last line, so the two newlines after it in step 3 make two
        // blank lines, while the text read has no newline of its own and gets one blank line.
        std::string expected = std::string("2. Verified clipboard contents:\n") + c.read +
                               "\n\n3. Transform output (HTML):\n" + c.html + "\n\n" + c.count_line +
                               "\n5. Final clipboard contents:\n" + c.html + "\n";
        // A search instead of a comparison, because step 1 still prints the built-in markdown and
        // only the part from step 2 on depends on the case.
        EXPECT_NE(result.out.find(expected), std::string::npos) << result.out;
        // Stops the test here if a write is missing, as the next line indexes the second one.
        ASSERT_EQ(clipboard.written.size(), 2u);
        EXPECT_EQ(clipboard.written[1], c.html);
    }
}

// Exactly tables, footnotes, strikethrough and task lists; raw HTML passes.
TEST(Keytrial, RendererHasTheFourExtensionsAndNoOthers) {
    struct Case {
        const char* markdown;
        // Only a part of the result is looked for, so the test does not depend on the markup
        // around it, such as the rest of a table.
        const char* html_part;
    };
    const Case cases[] = {
        {"| a |\n|---|\n| b |", "<table>\n<thead>\n<tr>\n<th>a</th>"},
        {"~~gone~~", "<p><del>gone</del></p>\n"},
        {"- [x] done", "<input type=\"checkbox\" checked=\"\" disabled=\"\" /> done"},
        {"Note[^1]\n\n[^1]: Here.", "<section class=\"footnotes\""},
        // No autolinks, no smart punctuation, no tag filter.
        {"www.example.com \"quoted\" --", "<p>www.example.com &quot;quoted&quot; --</p>\n"},
        {"<xmp>raw</xmp>", "<xmp>raw</xmp>"},
    };
    for (const Case& c : cases) {
        std::string html = render_html(c.markdown);
        EXPECT_NE(html.find(c.html_part), std::string::npos) << c.markdown << " gave " << html;
    }
}

// Without a display the first clipboard step fails as not supported.
TEST(Keytrial, ProgramWithoutDisplayStopsAtFirstStep) {
    // The cast gives both entries one type, without which the list would not compile. Null stands
    // for a variable that is not set at all, which must behave like an empty one.
    for (const char* display : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(display ? "empty DISPLAY" : "no DISPLAY");
        if (display) {
            setenv("DISPLAY", display, 1);
        } else {
            unsetenv("DISPLAY");
        }
        auto result = varnel::testing::run_program({KEYTRIAL_PROGRAM}, "");
        EXPECT_EQ(result.status, 101);
        // The title comes out before the clipboard is touched; the heading of step 1 must not
        // appear, since it would claim a text that was never set.
        EXPECT_EQ(result.out, "=== Testing Hotkey Flow ===\n\n");
        EXPECT_TRUE(result.err.starts_with("thread 'main' failed at src/bin/keytrial/")) << result.err;
        EXPECT_TRUE(result.err.ends_with(
            "\nFailed to set clipboard: ClipboardNotSupported - \"The selected clipboard is not supported with "
            "the current system configuration.\"\n"))
            << result.err;
    }
}

// Where Linux tools read a program's version: the main program's.
TEST(Keytrial, ProgramCarriesTheVersion) {
    auto notes = varnel::testing::run_program({"/usr/bin/readelf", "--notes", KEYTRIAL_PROGRAM}, "");
    // Adjacent literals are joined, so KEYTRIAL_VERSION has to be a string literal. With "1.2.3"
    // the text looked for is {"name":"varnel","version":"1.2.3"}.
    EXPECT_NE(notes.out.find(R"({"name":"varnel","version":")" KEYTRIAL_VERSION "\"}"), std::string::npos)
        << notes.out;
}

}  // namespace
}  // namespace keytrial
