// keytrial: one clipboard round trip of a fixed Markdown text through the
// renderer, each step printed. Takes no arguments and reads no input.
#include "keytrial/keytrial.h"
#include "keytrial/x11_clipboard.h"

#include <iostream>

int main() {
    keytrial::X11Clipboard clipboard;
    int status = keytrial::run_keytrial(clipboard, std::cout, std::cerr);
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "keytrial: cannot write to standard output\n";
        status = keytrial::kFailureStatus;
    }
    // The text this program leaves on the clipboard would go with it.
    clipboard.hand_over();
    return status;
}
