// Console output as usual, and each benchmark's time kept so that a program can print its
// figures as ratios against a baseline measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace velmora::bench {

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    // "NAME / BASELINE: RATIO" for every other benchmark that ran.
    void PrintRatios(const std::string& baseline) const
    {
        auto base = times.find(baseline);
        if (base == times.end() || base->second <= 0)
            return;
        for (const auto& [name, time] : times)
            if (name != baseline)
                std::printf("%s / %s: %.2f\n", name.c_str(), baseline.c_str(), time / base->second);
    }

    std::map<std::string, double> times;
};

// Runs the benchmarks the command line selects, then prints their ratios to baseline.
inline int RunWithRatios(int argc, char** argv, const std::string& baseline)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintRatios(baseline);
    return 0;
}

} // namespace velmora::bench
