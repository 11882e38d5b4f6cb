// For tests that expect a failure: the message of the ksr::Error that run throws, or "no error"
// when it throws none, so that comparing it with the expected message fails readably.
#pragma once

#include <string>

#include "base/error.h"

namespace fixture {

template <typename Run>
std::string errorOf(Run&& run) {
    try {
        run();
    } catch (const ksr::Error& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace fixture
