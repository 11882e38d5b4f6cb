// Google Benchmark runs of a subject and its floor side by side: the repetitions of all the
// benchmarks of a program are interleaved, so each repetition of the subject meets the machine
// load of the floor's repetition with the same index, and each pair gives one ratio. A busy
// machine moves the times; the ratios it leaves comparable.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "quietly.h"
#include "ratios.h"

namespace bench {

// The console report, and the time per iteration of every repetition of every benchmark.
class RepetitionTimes : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            times_[run.run_name.function_name][run.repetition_index] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Per repetition that both ran, the time of subject over the time of floor.
    Ratios ratios(const std::string& subject, const std::string& floor) const {
        std::vector<double> each;
        const auto s = times_.find(subject), f = times_.find(floor);
        if (s != times_.end() && f != times_.end()) {
            for (const auto& [repetition, time] : s->second) {
                const auto other = f->second.find(repetition);
                if (other != f->second.end() && other->second > 0)
                    each.push_back(time / other->second);
            }
        }
        return ratiosOf(std::move(each));
    }

private:
    std::map<std::string, std::map<std::int64_t, double>> times_;
};

// Prints the ratio's median and range against its limit; false when the median is above the
// limit or there were fewer than five repetitions to judge by.
inline bool withinLimit(const char* what, const Ratios& r, double limit) {
    const bool met = r.count >= 5 && r.median <= limit;
    std::printf("%-58s median %.3f, range %.3f to %.3f over %zu repetitions; limit %.2f%s\n", what,
                r.median, r.low, r.high, r.count, limit, met ? "" : "  MISSED");
    return met;
}

inline void printLoad() {
    double load[3] = {};
    if (getloadavg(load, 3) == 3) {
        std::printf("machine load (1, 5, 15 minutes): %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    }
}

// Runs the registered benchmarks with fifteen interleaved repetitions unless the command line
// says otherwise; the flags of Google Benchmark apply.
inline void runInterleaved(int argc, char** argv, RepetitionTimes& reporter) {
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=15";
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, {repetitions.data(), interleaving.data()});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

}  // namespace bench
