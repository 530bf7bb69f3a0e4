// varnel: the tray program.
#include <cstdio>
#include <cstdlib>

#include "main/entry.h"

int main(int argc, char** argv) {
    int status = varnel::main::run_varnel(argc, argv);
    // Tasks may still wait on the network (requests without a time limit of their
    // own); ending here keeps a quit from waiting for them.
    std::fflush(nullptr);
    std::_Exit(status);
}
