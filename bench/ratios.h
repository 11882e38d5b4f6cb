// Side-by-side figures for the benchmarks: the code under test and its floor take turns round
// after round, so both meet the same machine load, and each round gives one ratio. A busy
// machine moves the times; the ratios it leaves comparable.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

namespace bench {

// The median and range of the ratios of several rounds or repetitions.
struct Ratios {
    double median = 0, low = 0, high = 0;
    std::size_t count = 0;
};

inline Ratios ratiosOf(std::vector<double> each) {
    if (each.empty()) return {};
    std::sort(each.begin(), each.end());
    const std::size_t n = each.size();
    const double median = n % 2 ? each[n / 2] : (each[n / 2 - 1] + each[n / 2]) / 2;
    return {median, each.front(), each.back(), n};
}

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
    return ratiosOf(std::move(ratios));
}

inline void printRatios(const char* what, const Ratios& r) {
    std::printf("%s: median %.3f, range %.3f to %.3f over %zu rounds\n", what, r.median, r.low,
                r.high, r.count);
}

}  // namespace bench
