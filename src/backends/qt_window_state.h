#pragma once
// Reading a window's state from a Qt widget and giving it back. Main thread only.
#include "platform/window_state.h"

class QWidget;

namespace varnel::platform {

WindowState capture_window_state(const QWidget& window);

// Restores size, position and the maximized and full-screen flags. A position that
// no screen shows any more is not restored (the window keeps its own), and the
// window is not shown: whether it appears is the caller's choice.
void apply_window_state(QWidget& window, const WindowState& state);

}  // namespace varnel::platform
