#pragma once
// Where the settings page's calls go: names that start with "plugin:" to the
// desktop services' commands, checked against the window's grants first; every
// other name to the command dispatcher.
#include <string>

#include "main/app.h"
#include "webhost/page_module.h"

namespace varnel::main {

using webhost::BridgeAnswer;
using webhost::BridgeRoute;

// The route of the window with `window_label`. Call once set-up has handed over
// the application state.
BridgeRoute make_page_route(const shell::AppHandle& app, std::string window_label);

}  // namespace varnel::main
