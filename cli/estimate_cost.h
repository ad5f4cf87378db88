// How long the library's estimate (--method library) will take, foretold
// before it starts. The maximum-likelihood estimate needs no forecast: its
// cost grows with the number of distinct counts, not with their sum.
//
// The library sums one term 1/(theta + j) per unit of every count at every
// evaluation of the score (and its curvature), and an estimate takes a few
// dozen evaluations; its exact shortcuts (runs of counts, prefix tables)
// spend far fewer operations than that on most data, by how much depending
// on the counts and their order. So the cost is measured on the data
// themselves rather than modelled: one evaluation of the score on all the
// counts, at theta = 0.01 (the estimator's first point), is timed and
// multiplied by kEvaluationsPerEstimate, what an estimate and its standard
// error cost in evaluations of the score, as time: measured by
// bench/estimate_cost.py (at 97ace00 on a 15-core AMD EPYC KVM guest, the
// table in docs/cli.md, as are the timings below), 19 to 24 on data whose
// sums are dominated by large counts (the slow ones: few counts of 10^6 and
// more, or many of 10^4), 21 the median. The timing adds about one
// evaluation in twenty, and only on data whose counts sum to
// kNeverSlowUnits or more: below that even the plain loop (about 1.5 ns a
// term on that machine: docs/performance.md at a10b0e0) would not reach two
// seconds in 40 evaluations.
//
// What the forecast misses: data whose curvature passes (which the
// estimator computes itself, and which cannot be timed from outside) cost
// far more than the score's. On many moderate counts the ratio reaches
// hundreds (10^6 counts of mean 100: 4 ms a score, 3.7 s an estimate), and
// such estimates run unannounced.
#ifndef QUORVANE_CLI_ESTIMATE_COST_H
#define QUORVANE_CLI_ESTIMATE_COST_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "group_summary.h"
#include "shape_functions.h"

namespace quorvane::cli {

constexpr double kEvaluationsPerEstimate = 21;
constexpr double kNeverSlowUnits = 3e7;
// Estimates forecast to take longer than this are announced.
constexpr double kSlowEstimateSeconds = 2.0;

struct EstimateCost {
    double units = 0;          // the counts' sum: terms per evaluation, by the definition
    double terms = 0;          // units * kEvaluationsPerEstimate
    double evaluation_seconds = 0;  // one evaluation of the score, measured
    double seconds = 0;        // the forecast of the whole estimate
};

// The counts' sum (of the positive ones), as a double.
double count_units(const std::vector<std::int32_t>& counts) noexcept;

// Times the library on the data as above. Call only when count_units is at
// least kNeverSlowUnits.
EstimateCost measure_estimate_cost(const host::ShapeFunctions& f, const std::vector<std::int32_t>& counts,
                                   const host::GroupParameters& g);

// "quorvane: estimate: ..." with the terms and the forecast, for stderr;
// `what` names the estimate ("row 'g1'" in batch).
std::string slow_estimate_message(const EstimateCost& cost, const std::string& what = "estimate");

// "12 s of about 260 s", rewritten in place on a terminal by a thread of
// its own while the library works (the call itself cannot report progress).
class ElapsedLine {
public:
    explicit ElapsedLine(double expected_seconds);
    ~ElapsedLine();  // stops the thread and clears the line
    ElapsedLine(const ElapsedLine&) = delete;
    ElapsedLine& operator=(const ElapsedLine&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quorvane::cli

#endif
