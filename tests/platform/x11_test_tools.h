#pragma once
// X11 helpers of the tests, kept behind plain types so that no test file needs the
// X headers and their macros.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnel::testing {

// Runs xdotool (which sends keys through XTest); true when it succeeded.
bool xdotool(const std::vector<std::string>& args);

bool num_lock_active();

// Leaves the clipboard with no owner, as on a fresh display: whoever held it (our
// own Qt clipboard, a lingering xclip) is told it lost it.
bool clear_clipboard();  // true when the clipboard has no owner after

// A top-level window's ICCCM state (WM_STATE) as its window manager set it.
enum class WmState { Unset, Withdrawn, Normal, Iconic };
WmState wm_state(unsigned long window);
// Whether an EWMH window manager runs on the display (_NET_SUPPORTING_WM_CHECK).
bool window_manager_running();

// Runs setxkbmap with the arguments (a layout change, as a user may make at any time).
bool setxkbmap(const std::vector<std::string>& args);

// Another X client holding a key combination, as another program would.
class ForeignGrab {
public:
    ForeignGrab(const char* keysym_name, bool ctrl, bool alt);
    ~ForeignGrab();
    bool ok() const { return ok_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    bool ok_ = false;
};

// Another program that holds the clipboard with a text. Until answer() it keeps
// every request for the text unanswered, as a program that hangs would; from then
// on it answers them, the held ones first.
class ClipboardOwner {
public:
    explicit ClipboardOwner(std::string text, bool answering = false);
    ~ClipboardOwner();
    bool ok() const { return ok_; }
    int requests() const;  // requests received so far
    void answer();

private:
    struct State;
    std::unique_ptr<State> state_;
    bool ok_ = false;
};

// A program pasting from the clipboard, driven one step at a time.
class ClipboardRequestor {
public:
    struct Answer {
        std::string type;   // the atom's name: "INCR" when the answer comes in pieces
        std::string bytes;  // the property's value (for INCR, its size field)
    };

    ClipboardRequestor();
    ~ClipboardRequestor();
    bool ok() const { return ok_; }
    // Asks for the clipboard as `target`; nothing when the owner refuses it or stays silent.
    std::optional<Answer> convert(const std::string& target);
    // After an INCR answer: asks for the next piece and returns it (empty at the
    // end); nothing when it does not come.
    std::optional<std::string> next_piece();
    // Asks for several targets at once (MULTIPLE), each into a property of its own:
    // each target's bytes, or nothing where the owner refused it.
    std::vector<std::optional<std::string>> convert_multiple(const std::vector<std::string>& targets);
    // Closes the connection, as a program that exits does.
    void disconnect();

private:
    struct State;
    std::unique_ptr<State> state_;
    bool ok_ = false;
};

// A clipboard manager: when a clipboard owner asks it to save the clipboard
// (SAVE_TARGETS), it reads the clipboard's text before it answers.
class ClipboardManager {
public:
    ClipboardManager();
    ~ClipboardManager();
    bool ok() const { return ok_; }
    // The text it read, once it was asked to.
    std::optional<std::string> saved() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    bool ok_ = false;
};

// A mapped window that has the keyboard focus and records the key presses it gets.
class FocusedWindow {
public:
    struct ReceivedKey {
        std::string keysym;  // as XKeysymToString names it ("v", "x")
        bool ctrl;
        bool alt;
        bool shift;
    };

    FocusedWindow();
    ~FocusedWindow();
    bool ok() const { return ok_; }
    // The presses that arrive until `limit` has passed.
    std::vector<ReceivedKey> presses_within(std::chrono::milliseconds limit);

private:
    struct State;
    std::unique_ptr<State> state_;
    bool ok_ = false;
};

}  // namespace varnel::testing
