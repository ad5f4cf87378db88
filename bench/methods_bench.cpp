// Each exact path of the count sums forced, on the shapes of score_bench.cpp:
// the figures the library's cost estimate is calibrated from. The library's
// own sources are compiled in, as its hidden functions are not exported.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_data.h"
#include "score_terms.h"

namespace quorvane_bench {
namespace {

void sum_with(benchmark::State& state, double mean, std::int32_t n, quorvane::SumMethod method) {
    static DataSet d;
    d = make_data(mean, n);
    for (auto _ : state)
        benchmark::DoNotOptimize(quorvane::digamma_difference_sum(d.counts.data(), d.total(), 4.0, method));
    state.counters["units"] = static_cast<double>(d.units);
}

const bool registered = [] {
    const double means[] = {1, 10, 100, 1000, 100000};
    const std::int32_t sizes[] = {12, 100, 1000, 10000};
    const std::pair<const char*, quorvane::SumMethod> methods[] = {
        {"plain", quorvane::SumMethod::plain},
        {"table", quorvane::SumMethod::table},
        {"blockwise", quorvane::SumMethod::blockwise},
        {"library", quorvane::SumMethod::automatic}};
    for (double mean : means)
        for (std::int32_t n : sizes) {
            if (mean * n > 1e8) continue;
            char shape[64];
            std::snprintf(shape, sizeof shape, "mean:%g/n:%d", mean, n);
            for (const auto& m : methods)
                benchmark::RegisterBenchmark((std::string("sum/") + m.first + "/" + shape).c_str(),
                                             sum_with, mean, n, m.second);
        }
    return true;
}();

}  // namespace
}  // namespace quorvane_bench
