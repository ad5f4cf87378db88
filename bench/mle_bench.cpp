// The host core's maximum-likelihood fit beside what a user of the library
// would otherwise run, on the same data:
//
//   accurate_score/library/SHAPE      erste_Abl_func on the counts at theta 4
//   accurate_score/mle/SHAPE          score() of the count histogram at theta 4
//   accurate_curvature/plain/SHAPE    the term-by-term loop of S'(theta)
//   accurate_curvature/mle/SHAPE      curvature() of the count histogram
//   fit/library/SHAPE                 newton_Shape alone (no standard error)
//   fit/front_library/SHAPE           estimate_shape(..., library): today's
//                                     default in every front end, with the
//                                     group summary, the standard error and
//                                     the outcome
//   fit/mle/SHAPE                     estimate_shape(..., mle) from the counts:
//                                     the histogram built, the fit, its
//                                     standard error and outcome
//   fit_profile/front_library/SHAPE,  the same with the profile summary at
//   fit_profile/mle/SHAPE             0.95 (log-likelihoods, the test and the
//                                     interval), as the command line's
//                                     estimate computes by default
//   likelihood/mle/SHAPE              likelihood_summary of a fit made once:
//                                     the log-likelihoods and the test
//                                     without the interval, which R's fit
//                                     holds and Python's computes on use
//   histogram/plain/SHAPE             the histogram the plain way: the group
//                                     sizes and sums, a copy of the counts
//                                     std::sort'ed, its runs folded
//   histogram/mle/SHAPE               histogram_of into a histogram reused
//                                     from call to call, as the rows do
//   rows/library/NAME, rows/mle/NAME  estimate_rows at one thread on a count
//                                     matrix (bench/batch/generate_matrix.py),
//                                     read from $QUORVANE_BENCH_MATRIX_NAME,
//                                     NAME BATCH or LARGE (skipped when unset)
//
// SHAPE is mean:M/n:N, the data of bench_data.h (three groups, shape 4), or
// huge/n:6, six counts from 2145000000 to 2147483647, where newton_Shape
// takes minutes and is left out; the histogram alone is timed on longer
// data as well, of mean 1e5 and 1e8 (counts up to about 2^20 and 2^30),
// where newton_Shape would take hours. The score and the curvature of the
// histogram are timed on a histogram built once, as the fit evaluates them;
// the `distinct` counter is the number of distinct counts.
//
// The reporter in main.cpp prints ns per estimate side by side with the
// ratios (baseline / mle).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_data.h"
#include "count_histogram.h"
#include "profile_likelihood.h"
#include "quorvane.h"
#include "row_estimates.h"
#include "score_and_curvature.h"
#include "shape_estimate.h"

namespace quorvane_bench {
namespace {

namespace host = quorvane::host;

constexpr double kTheta = 4.0;

const host::ShapeFunctions kLibrary{erste_Abl_func, newton_Shape};

// A data set with its group codes and its histogram, made on first use (so a
// run that filters it out does not draw its counts) and kept for the run.
struct Prepared {
    DataSet data;
    std::vector<std::uint8_t> codes;
    host::CountHistogram histogram;
    std::size_t n() const { return data.counts.size(); }
};

DataSet huge_counts();

class Lazy {
public:
    Lazy(double mean, std::int32_t n) : mean_(mean), n_(n) {}
    const Prepared& get() {
        if (!made_) {
            made_ = std::make_unique<Prepared>();
            made_->data = n_ == 6 && mean_ == 0 ? huge_counts() : make_data(mean_, n_, 7);
            for (int k = 0; k < 3; ++k)
                made_->codes.insert(made_->codes.end(), made_->data.size[k], static_cast<std::uint8_t>(k));
            made_->histogram = host::histogram_of(made_->data.counts.data(), made_->codes.data(), made_->n());
        }
        return *made_;
    }

private:
    double mean_;
    std::int32_t n_;
    std::unique_ptr<Prepared> made_;
};

// Six counts next to 2^31 - 1, two a group; the means are the sample means.
DataSet huge_counts() {
    DataSet d{};
    d.counts = {2147483647, 2147000000, 2146000000, 2147483000, 2145000000, 2147483647};
    d.units = 0;
    for (int k = 0; k < 3; ++k) {
        d.size[k] = 2;
        const double sum = static_cast<double>(d.counts[2 * k]) + d.counts[2 * k + 1];
        d.mu[k] = sum / 2;
        d.units += static_cast<std::int64_t>(sum);
    }
    return d;
}

void set_counters(benchmark::State& state, const Prepared& p) {
    state.counters["units"] = static_cast<double>(p.data.units);
    state.counters["distinct"] = static_cast<double>(p.histogram.values.size());
    state.counters["n"] = static_cast<double>(p.n());
}

void score_library(benchmark::State& state, Lazy* lazy) {
    const Prepared* p = &lazy->get();
    const DataSet& d = p->data;
    double s = 0.0;
    for (auto _ : state) {
        erste_Abl_func(&s, d.counts.data(), kTheta, d.mu[0], d.mu[1], d.mu[2], d.size[0], d.size[1],
                       d.size[2], d.total());
        benchmark::DoNotOptimize(s);
    }
    set_counters(state, *p);
}

void score_mle(benchmark::State& state, Lazy* lazy) {
    const Prepared* p = &lazy->get();
    for (auto _ : state) benchmark::DoNotOptimize(host::score(p->histogram, kTheta));
    set_counters(state, *p);
}

void curvature_plain(benchmark::State& state, Lazy* lazy) {
    const Prepared* p = &lazy->get();
    for (auto _ : state) benchmark::DoNotOptimize(plain_curvature(p->data, kTheta));
    set_counters(state, *p);
}

void curvature_mle(benchmark::State& state, Lazy* lazy) {
    const Prepared* p = &lazy->get();
    for (auto _ : state) benchmark::DoNotOptimize(host::curvature(p->histogram, kTheta));
    set_counters(state, *p);
}

void fit_library(benchmark::State& state, Lazy* lazy) {
    const Prepared* p = &lazy->get();
    const DataSet& d = p->data;
    double theta = 0.0;
    for (auto _ : state) {
        newton_Shape(d.counts.data(), &d.mu[0], &d.mu[1], &d.mu[2], &d.size[0], &d.size[1], &d.size[2],
                     &theta);
        benchmark::DoNotOptimize(theta);
    }
    set_counters(state, *p);
}

void fit_front(benchmark::State& state, Lazy* lazy, host::EstimationMethod method,
               bool profiled = false) {
    const Prepared* p = &lazy->get();
    static const host::ProfileLevel level = host::profile_level(0.95);
    const host::EstimateRequest request{method, profiled ? &level : nullptr};
    for (auto _ : state) {
        const host::ShapeEstimate e = host::estimate_shape(kLibrary, p->data.counts.data(), p->codes.data(),
                                                           p->n(), request);
        benchmark::DoNotOptimize(e.fit.theta);
    }
    set_counters(state, *p);
}

void likelihood_mle(benchmark::State& state, Lazy* lazy) {
    const Prepared* p = &lazy->get();
    const host::ShapeFit fit = host::estimate_shape(p->histogram, {host::EstimationMethod::mle, nullptr}).fit;
    for (auto _ : state) {
        const host::ProfileSummary s = host::likelihood_summary(p->histogram, fit);
        benchmark::DoNotOptimize(s.test.lr);
    }
    set_counters(state, *p);
}

void histogram_plain(benchmark::State& state, Lazy* lazy) {
    const Prepared* p = &lazy->get();
    const std::int32_t* counts = p->data.counts.data();
    const std::size_t n = p->n();
    host::CountHistogram h;
    for (auto _ : state) {
        h.sizes = {};
        h.sums = {};
        for (std::size_t i = 0; i < n; ++i) {
            ++h.sizes[p->codes[i]];
            h.sums[p->codes[i]] += counts[i];
        }
        h.values.assign(counts, counts + n);
        std::sort(h.values.begin(), h.values.end());
        h.multiplicities.clear();
        std::size_t distinct = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (i == 0 || h.values[i] != h.values[distinct - 1]) {
                h.values[distinct++] = h.values[i];
                h.multiplicities.push_back(0);
            }
            ++h.multiplicities.back();
        }
        h.values.resize(distinct);
        benchmark::DoNotOptimize(h.values.data());
    }
    set_counters(state, *p);
}

void histogram_mle(benchmark::State& state, Lazy* lazy) {
    const Prepared* p = &lazy->get();
    host::CountHistogram h;
    for (auto _ : state) {
        host::histogram_of(p->data.counts.data(), p->codes.data(), p->n(), h);
        benchmark::DoNotOptimize(h.values.data());
    }
    set_counters(state, *p);
}

// A matrix file of generate_matrix.py: a header line, then a name and the
// counts of each row, tab-separated; its samples in three equal blocks.
struct Matrix {
    std::vector<std::int32_t> counts;  // row-major
    std::size_t rows = 0, columns = 0;
    std::vector<std::uint8_t> groups;
};

std::unique_ptr<Matrix> read_matrix(const char* path) {
    std::ifstream in(path);
    if (!in) return nullptr;
    auto m = std::make_unique<Matrix>();
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        std::size_t columns = 0;
        for (long long c; fields >> c; ++columns) m->counts.push_back(static_cast<std::int32_t>(c));
        if (m->rows == 0) m->columns = columns;
        if (columns != m->columns) return nullptr;
        ++m->rows;
    }
    if (m->rows == 0 || m->columns % 3 != 0) return nullptr;
    for (std::size_t j = 0; j < m->columns; ++j) m->groups.push_back(static_cast<std::uint8_t>(3 * j / m->columns));
    return m;
}

void rows(benchmark::State& state, const Matrix* m, host::EstimationMethod method) {
    const host::DenseCounts dense{m->counts.data(), host::ElementType::int32, m->rows, m->columns,
                                  static_cast<std::ptrdiff_t>(m->columns), 1};
    for (auto _ : state) {
        const std::vector<host::ShapeEstimate> fits =
            host::estimate_rows(kLibrary, dense, m->groups, host::EstimateRequest{method, nullptr}, 1);
        benchmark::DoNotOptimize(fits.data());
    }
    state.counters["n"] = static_cast<double>(m->rows);
}

void register_histogram(const std::string& shape, Lazy* p) {
    benchmark::RegisterBenchmark(("histogram/plain/" + shape).c_str(), histogram_plain, p);
    benchmark::RegisterBenchmark(("histogram/mle/" + shape).c_str(), histogram_mle, p);
}

void register_shape(const std::string& shape, Lazy* p, bool with_library) {
    using host::EstimationMethod;
    register_histogram(shape, p);
    if (with_library) {
        benchmark::RegisterBenchmark(("accurate_score/library/" + shape).c_str(), score_library, p);
        benchmark::RegisterBenchmark(("accurate_curvature/plain/" + shape).c_str(), curvature_plain, p);
        benchmark::RegisterBenchmark(("fit/library/" + shape).c_str(), fit_library, p);
        benchmark::RegisterBenchmark(("fit/front_library/" + shape).c_str(), fit_front, p,
                                     EstimationMethod::library, false);
        benchmark::RegisterBenchmark(("fit_profile/front_library/" + shape).c_str(), fit_front, p,
                                     EstimationMethod::library, true);
    }
    benchmark::RegisterBenchmark(("accurate_score/mle/" + shape).c_str(), score_mle, p);
    benchmark::RegisterBenchmark(("accurate_curvature/mle/" + shape).c_str(), curvature_mle, p);
    benchmark::RegisterBenchmark(("fit/mle/" + shape).c_str(), fit_front, p, EstimationMethod::mle, false);
    benchmark::RegisterBenchmark(("fit_profile/mle/" + shape).c_str(), fit_front, p, EstimationMethod::mle, true);
    benchmark::RegisterBenchmark(("likelihood/mle/" + shape).c_str(), likelihood_mle, p);
}

const bool registered = [] {
    // The grid of the peer comparison from R, and longer data of mean 10.
    const double means[] = {1, 10, 100, 1000, 10000, 100000};
    const std::int32_t sizes[] = {12, 99, 999};
    char shape[64];
    for (double mean : means)
        for (std::int32_t n : sizes) {
            std::snprintf(shape, sizeof shape, "mean:%g/n:%d", mean, n);
            register_shape(shape, new Lazy(mean, n), true);  // lives for the run
        }
    for (std::int32_t n : {10000, 100000, 1000000, 10000000}) {
        std::snprintf(shape, sizeof shape, "mean:10/n:%d", n);
        register_shape(shape, new Lazy(10, n), true);
    }
    register_shape("huge/n:6", new Lazy(0, 6), false);
    for (double mean : {1e5, 1e8})
        for (std::int32_t n : {99, 999, 100000, 1000000}) {
            if (mean == 1e5 && n < 100000) continue;  // in the grid above
            std::snprintf(shape, sizeof shape, "mean:%g/n:%d", mean, n);
            register_histogram(shape, new Lazy(mean, n));
        }

    // Matrices named by the environment: QUORVANE_BENCH_MATRIX_<NAME>=path.
    for (const char* name : {"BATCH", "LARGE"}) {
        const std::string variable = std::string("QUORVANE_BENCH_MATRIX_") + name;
        const char* path = std::getenv(variable.c_str());
        if (!path) continue;
        std::unique_ptr<Matrix> m = read_matrix(path);
        if (!m) {
            std::fprintf(stderr, "mle_bench: %s=%s is not a count matrix; its rows are skipped\n",
                         variable.c_str(), path);
            continue;
        }
        std::snprintf(shape, sizeof shape, "%s/rows:%zu", name, m->rows);
        const Matrix* kept = m.release();  // lives for the run
        benchmark::RegisterBenchmark((std::string("rows/library/") + shape).c_str(), rows, kept,
                                     host::EstimationMethod::library);
        benchmark::RegisterBenchmark((std::string("rows/mle/") + shape).c_str(), rows, kept,
                                     host::EstimationMethod::mle);
    }
    return true;
}();

}  // namespace
}  // namespace quorvane_bench
