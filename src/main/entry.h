#pragma once
// The start-up of the varnel program: logging, the start-up record, the services,
// the set-up hook, the descriptor built on its own thread, the application, and
// the event loop. Answers the process's exit status.
namespace varnel::main {

int run_varnel(int& argc, char** argv);

}  // namespace varnel::main
