// Work run with standard output sent to /dev/null: the program's progress and warning lines
// would drown a benchmark's figures.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace bench {

template <typename Work>
auto quietly(Work&& work) {
    std::fflush(stdout);
    const int console = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    auto result = work();
    std::fflush(stdout);
    dup2(console, 1);
    close(null);
    close(console);
    return result;
}

}  // namespace bench
