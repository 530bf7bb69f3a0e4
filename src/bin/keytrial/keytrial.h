#pragma once
// One clipboard round trip of a fixed Markdown text, each step printed.
#include "keytrial/clipboard.h"

#include <ostream>
#include <string_view>

namespace keytrial {

inline constexpr std::string_view kMarkdown = "# Hello World\n\nThis is a **test** paragraph.";
inline constexpr int kFailureStatus = 101;

// Runs the steps against `clipboard`, printing the report to `out`. A failed
// clipboard step stops the run: its failure report goes to `err` and the answer
// is kFailureStatus; otherwise 0.
int run_keytrial(Clipboard& clipboard, std::ostream& out, std::ostream& err);

}  // namespace keytrial
