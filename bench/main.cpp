// Runs the suites, then prints two side-by-side tables.
//
// Score and estimates: for each shape the time per unit of count of the
// addition chain, the plain loop (with the platform's std::log), the plain
// loop with the library's natural_log, and the library; the speedup over the
// plain loop, and the goals it is held to: at least 5x on the score at 10,000
// observations of mean 100, and at least 0.9x the plain loop everywhere.
//
// The maximum-likelihood fit of the host core: for each shape the time of
// the baseline a user of the library would otherwise run (erste_Abl_func,
// the plain curvature loop, newton_Shape, estimate_rows by the library), today's
// default in the front ends (estimate_shape by the library), and the fit by
// maximum likelihood, in microseconds, with the ratios to it.
//
// The logarithm: latency and throughput of natural_log, std::log and LLVM
// libc's log in ns per call (and the throughput of natural_log_triple, per
// logarithm), the ratio to LLVM libc's (goal: within 1.5x),
// and how many of 100,000 arguments each rounds differently from LLVM libc's
// correctly rounded log.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "log_bench.h"

namespace {

struct Times {
    double chain = 0, plain = 0, plain_nl = 0, library = 0;  // ns per iteration
    double units = 0;
};

struct FitTimes {
    std::map<std::string, double> ns;  // by variant
    double n = 0, distinct = 0;
};

struct LogTimes {
    double latency = 0, throughput = 0;  // ns per call
};

std::vector<std::string> split(const std::string& name) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        parts.push_back(name.substr(start, slash - start));
        if (slash == std::string::npos) return parts;
        start = slash + 1;
    }
}

class SideBySideReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // With --benchmark_repetitions the median stands for the shape;
            // a single run stands for itself.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            const std::vector<std::string> p = split(run.run_name.function_name);
            if (p.size() == 4 && p[0] == "log") {  // log/function/measure/set
                auto c = run.counters.find("ns_per_call");
                if (c == run.counters.end()) continue;
                const std::string key = p[1] + " " + p[3];
                LogTimes& t = logs_[key];
                (p[2] == "latency" ? t.latency : t.throughput) = c->second * 1e9;
                remember(log_order_, key);
                continue;
            }
            if (p.size() < 3) continue;  // suite/variant/shape...
            if (p[0] == "accurate_score" || p[0] == "accurate_curvature" || p[0] == "fit" || p[0] == "fit_profile" || p[0] == "rows") {
                std::string shape = p[2];
                for (std::size_t i = 3; i < p.size(); ++i) shape += "/" + p[i];
                const std::string key = p[0] + " " + shape;
                FitTimes& t = fits_[key];
                t.ns[p[1]] = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
                auto n = run.counters.find("n");
                if (n != run.counters.end()) t.n = n->second;
                auto distinct = run.counters.find("distinct");
                if (distinct != run.counters.end()) t.distinct = distinct->second;
                remember(fit_order_, key);
                continue;
            }
            std::string shape = p[2];
            for (std::size_t i = 3; i < p.size(); ++i) shape += "/" + p[i];
            const std::string key = p[0] + " " + shape;
            const std::string& variant = p[1];
            const double ns = run.GetAdjustedRealTime() *
                              1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            Times& t = table_[key];
            if (variant == "chain") t.chain = ns;
            if (variant == "plain") t.plain = ns;
            if (variant == "plain_nl") t.plain_nl = ns;
            if (variant == "library") t.library = ns;
            auto u = run.counters.find("units");
            if (u != run.counters.end()) t.units = u->second;
            remember(order_, key);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        print_shapes();
        print_fits();
        print_logs();
    }

private:
    // Rows in the order their shapes first report; with
    // --benchmark_enable_random_interleaving the runs of a shape come apart.
    static void remember(std::vector<std::string>& order, const std::string& key) {
        if (std::find(order.begin(), order.end(), key) == order.end()) order.push_back(key);
    }

    // "score mean:1/n:12" before "score mean:1/n:100" before "score mean:10/n:12":
    // the suite, then the mean and the size as numbers.
    static bool shape_before(const std::string& a, const std::string& b) {
        auto parts = [](const std::string& k) {
            const std::size_t mean = k.find("mean:"), n = k.find("/n:");
            if (mean == std::string::npos || n == std::string::npos) return std::make_tuple(k, 0.0, 0.0);
            return std::make_tuple(k.substr(0, mean), std::stod(k.substr(mean + 5, n - mean - 5)),
                                   std::stod(k.substr(n + 3)));
        };
        return parts(a) < parts(b);
    }

    void print_shapes() {
        bool any = false, all_ok = true;
        std::stable_sort(order_.begin(), order_.end(), shape_before);
        for (const std::string& key : order_) {
            const Times& t = table_[key];
            if (t.plain <= 0 || t.library <= 0) continue;
            if (!any) {
                std::printf("\n%-32s %11s %9s %9s %9s %9s %10s\n", "shape", "units", "chain", "plain",
                            "plain+nl", "library", "plain/lib");
                std::printf("%-32s %11s %9s %9s %9s %9s %10s\n", "", "", "ns/unit", "std::log",
                            "ns/unit", "ns/unit", "speedup");
                any = true;
            }
            const double per = t.units > 0 ? t.units : 1;
            const double speedup = t.plain / t.library;
            std::string note;
            if (speedup < 0.9) { note = "SLOWER"; all_ok = false; }
            if (key == "score mean:100/n:10000") {
                note += speedup >= 5 ? " goal >=5x: met" : " goal >=5x: NOT met";
                all_ok = all_ok && speedup >= 5;
            }
            char chain[16] = "-", plain_nl[16] = "-";
            if (t.chain > 0) std::snprintf(chain, sizeof chain, "%.3f", t.chain / per);
            if (t.plain_nl > 0) std::snprintf(plain_nl, sizeof plain_nl, "%.3f", t.plain_nl / per);
            std::printf("%-32s %11.0f %9s %9.3f %9s %9.3f %10.2f %s\n", key.c_str(), t.units, chain,
                        t.plain / per, plain_nl, t.library / per, speedup, note.c_str());
        }
        if (any)
            std::printf("goals (>=5x at mean 100, n 10000; everywhere >=0.9x the plain loop with std::log): %s\n",
                        all_ok ? "met" : "NOT met");
    }

    // "fit mean:10/n:99" before "fit mean:10/n:999" before "fit mean:100/n:12";
    // the suites in the order score, curvature, fit, rows; other shapes
    // (huge, matrices) after the grid.
    static bool fit_before(const std::string& a, const std::string& b) {
        auto parts = [](const std::string& k) {
            static const char* const suites[] = {"accurate_score ", "accurate_curvature ", "fit ", "rows "};
            int suite = 4;
            for (int i = 0; i < 4; ++i)
                if (k.rfind(suites[i], 0) == 0) suite = i;
            const std::size_t mean = k.find("mean:"), n = k.find("/n:");
            if (mean == std::string::npos || n == std::string::npos)
                return std::make_tuple(suite, 1, 0.0, 0.0, k);
            return std::make_tuple(suite, 0, std::stod(k.substr(mean + 5, n - mean - 5)),
                                   std::stod(k.substr(n + 3)), k);
        };
        return parts(a) < parts(b);
    }

    void print_fits() {
        if (fit_order_.empty()) return;
        std::stable_sort(fit_order_.begin(), fit_order_.end(), fit_before);
        std::printf("\n%-38s %9s %8s %12s %12s %12s %9s %9s\n", "shape", "n", "distinct", "baseline",
                    "front lib.", "mle", "base/mle", "front/mle");
        std::printf("%-38s %9s %8s %12s %12s %12s %9s %9s\n", "", "", "", "us", "us", "us", "", "");
        bool slower = false;
        for (const std::string& key : fit_order_) {
            const FitTimes& t = fits_[key];
            auto time = [&](const char* variant) {
                auto it = t.ns.find(variant);
                return it == t.ns.end() ? 0.0 : it->second;
            };
            const double base = time("library") > 0 ? time("library") : time("plain");
            const double front = time("front_library"), mle = time("mle");
            char b[16] = "-", f[16] = "-", m[16] = "-", rb[16] = "-", rf[16] = "-", distinct[16] = "-";
            if (base > 0) std::snprintf(b, sizeof b, "%.3f", base / 1e3);
            if (front > 0) std::snprintf(f, sizeof f, "%.3f", front / 1e3);
            if (mle > 0) std::snprintf(m, sizeof m, "%.3f", mle / 1e3);
            if (base > 0 && mle > 0) std::snprintf(rb, sizeof rb, "%.2f", base / mle);
            if (front > 0 && mle > 0) std::snprintf(rf, sizeof rf, "%.2f", front / mle);
            if (t.distinct > 0) std::snprintf(distinct, sizeof distinct, "%.0f", t.distinct);
            // Goal: the fit by maximum likelihood no slower than today's
            // default (the front ends' library path, or estimate_rows by the
            // library for a matrix).
            const double today = front > 0 ? front : (key.rfind("rows ", 0) == 0 ? base : 0);
            const char* note = "";
            if (mle > 0 && today > 0 && mle > today) { note = "SLOWER than today"; slower = true; }
            std::printf("%-38s %9.0f %8s %12s %12s %12s %9s %9s %s\n", key.c_str(), t.n, distinct, b, f, m,
                        rb, rf, note);
        }
        std::printf("goal (fit and rows by mle no slower than today's library path on every shape): %s\n",
                    slower ? "NOT met" : "met");
    }

    void print_logs() {
        if (log_order_.empty()) return;
        // The library's functions first, then the platform's and LLVM libc's,
        // each on both argument sets.
        auto rank = [](const std::string& key) {
            static const char* const functions[] = {"natural_log ", "natural_log_triple ", "std::log ", "llvm_libc "};
            for (int i = 0; i < 4; ++i)
                if (key.rfind(functions[i], 0) == 0) return std::make_pair(i, key);
            return std::make_pair(4, key);
        };
        std::stable_sort(log_order_.begin(), log_order_.end(),
                         [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
        std::printf("\n%-28s %12s %12s %12s %12s\n", "log, arguments", "latency", "throughput",
                    "latency", "throughput");
        std::printf("%-28s %12s %12s %12s %12s\n", "", "ns/call", "ns/call", "/ LLVM", "/ LLVM");
        bool goal = true, measured = false;
        for (const std::string& key : log_order_) {
            const LogTimes& t = logs_[key];
            const std::string set = key.substr(key.find(' ') + 1);
            const auto llvm = logs_.find("llvm_libc " + set);
            char lat[16] = "-", rl[16] = "-", rt[16] = "-";
            if (t.latency > 0) std::snprintf(lat, sizeof lat, "%.2f", t.latency);
            if (llvm != logs_.end() && llvm->second.latency > 0) {
                const double l = t.latency / llvm->second.latency, h = t.throughput / llvm->second.throughput;
                if (t.latency > 0) std::snprintf(rl, sizeof rl, "%.2f", l);
                std::snprintf(rt, sizeof rt, "%.2f", h);
                if (key.rfind("natural_log ", 0) == 0) {
                    measured = true;
                    goal = goal && l <= 1.5 && h <= 1.5;
                }
            }
            std::printf("%-28s %12s %12.2f %12s %12s\n", key.c_str(), lat, t.throughput, rl, rt);
        }
        if (measured)
            std::printf("goal (natural_log within 1.5x of LLVM libc's log, latency and throughput): %s\n",
                        goal ? "met" : "NOT met");
        for (const quorvane_bench::LogAgreement& a : quorvane_bench::log_agreement())
            std::printf("%-12s on %-12s rounds %lld of %lld arguments differently from LLVM libc's log\n",
                        a.function, a.set, static_cast<long long>(a.differ), static_cast<long long>(a.total));
    }

    std::map<std::string, Times> table_;
    std::vector<std::string> order_;
    std::map<std::string, FitTimes> fits_;
    std::vector<std::string> fit_order_;
    std::map<std::string, LogTimes> logs_;
    std::vector<std::string> log_order_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SideBySideReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
