/*
 * Holds the one process-wide line sink and passes printed text to it, or writes it to standard
 * output while the sink is empty.
 */
#include "ksr/lineSink.h"

#include <cstdio>

namespace ksr {

namespace {

LineSink& sink() {
    static LineSink current;
    return current;
}

}  // namespace

void setLineSink(LineSink next) {
    sink() = std::move(next);
}

void printText(std::string_view text) {
    if (sink()) {
        sink()(text);
    } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
}

}  // namespace ksr
