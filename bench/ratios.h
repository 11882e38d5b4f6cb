// Side-by-side figures for the benchmarks: the code under test and its floor take turns round
// after round, so both meet the same machine load, and each round gives one ratio. A busy
// machine moves the times; the ratios it leaves comparable.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace bench {

struct Ratios {
    double median, low, high;
    int rounds;
};

// Seconds one call of work takes.
template <typename Work>
double secondsOf(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The least disturbed of runs calls, in seconds.
template <typename Work>
double bestOf(int runs, Work&& work) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, secondsOf(work));
    return best;
}

// Per round, the time of measured over the time of floor, each the best of runs calls.
template <typename Measured, typename Floor>
Ratios sideBySide(int rounds, int runs, Measured&& measured, Floor&& floor) {
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) {
        const double floorTime = bestOf(runs, floor);
        ratios.push_back(bestOf(runs, measured) / floorTime);
    }
    std::sort(ratios.begin(), ratios.end());
    return {ratios[ratios.size() / 2], ratios.front(), ratios.back(), rounds};
}

inline void printRatios(const char* what, const Ratios& r) {
    std::printf("%s: median %.3f, range %.3f to %.3f over %d rounds\n", what, r.median, r.low,
                r.high, r.rounds);
}

}  // namespace bench
