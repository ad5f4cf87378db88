// The logarithm alone: natural_log beside the platform's std::log (glibc)
// and, where Debian's libllvmlibc-19-dev is installed, LLVM libc's
// correctly rounded log (through its wrapper shared object, see
// llvm_libc_log.cpp). Two argument sets of 4096 doubles each:
//   whole_range  positive doubles with random bits (every binade alike),
//   score        quotients theta/(theta + mu) as the score meets them.
// Two measures, ns per call:
//   latency      a dependent chain: each argument is args[i] + (y - y) with
//                y the previous result (two dependent additions more per
//                call, the same for every function);
//   throughput   independent calls, results stored; natural_log_triple,
//                which the score calls, is timed this way too, per logarithm.
// The reporter in main.cpp prints them side by side with the ratio to LLVM
// libc's log, and each function's disagreements with LLVM libc's
// (correctly rounded) results on the same arguments.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "log_bench.h"
#include "natural_log.h"

#if defined(QUORVANE_HAVE_LLVM_LIBC_LOG)
extern "C" double quorvane_llvm_libc_log(double x);
extern "C" double (*quorvane_llvm_libc_log_function())(double);
#endif

namespace quorvane_bench {
namespace {

constexpr int kArguments = 4096;

double platform_log(double x) { return std::log(x); }

#if defined(QUORVANE_HAVE_LLVM_LIBC_LOG)
// LLVM libc's log called through its address (one indirect call, as cheap as
// a direct one when always the same), not through the wrapper's PLT entry.
double (*const llvm_libc_log_address)(double) = quorvane_llvm_libc_log_function();
double llvm_libc_log(double x) { return llvm_libc_log_address(x); }
#endif

std::vector<double> whole_range_arguments() {
    std::mt19937_64 rng(42);
    std::vector<double> v;
    while (v.size() < kArguments) {
        const std::uint64_t b = rng() >> 1;
        if ((b >> 52) == 2047 || b == 0) continue;
        double x;
        std::memcpy(&x, &b, sizeof x);
        v.push_back(x);
    }
    return v;
}

std::vector<double> score_arguments() {
    // theta over the start search's candidates and Newton's range, group
    // means from 1/2 to 10^5
    std::mt19937_64 rng(43);
    std::uniform_real_distribution<double> log_theta(std::log(1e-3), std::log(5e5));
    std::uniform_real_distribution<double> log_mu(std::log(0.5), std::log(1e5));
    std::vector<double> v;
    for (int i = 0; i < kArguments; ++i) {
        const double theta = std::exp(log_theta(rng));
        const double mu = std::exp(log_mu(rng));
        v.push_back(theta / (theta + mu));
    }
    return v;
}

const std::vector<double>& arguments(const std::string& set) {
    static const std::vector<double> whole = whole_range_arguments();
    static const std::vector<double> score = score_arguments();
    return set == "whole_range" ? whole : score;
}

template <double (*Log)(double)>
void latency(benchmark::State& state, const std::string& set) {
    const std::vector<double>& args = arguments(set);
    double y = 0.0;
    for (auto _ : state) {
        for (double a : args) y = Log(a + (y - y));
        benchmark::DoNotOptimize(y);
    }
    state.counters["ns_per_call"] = benchmark::Counter(
        static_cast<double>(args.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <double (*Log)(double)>
void throughput(benchmark::State& state, const std::string& set) {
    const std::vector<double>& args = arguments(set);
    std::vector<double> out(args.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < args.size(); ++i) out[i] = Log(args[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_call"] = benchmark::Counter(
        static_cast<double>(args.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The score's three logarithms at once: natural_log_triple over consecutive
// arguments, ns per logarithm (throughput only: its three results have one
// latency).
void triple_throughput(benchmark::State& state, const std::string& set) {
    const std::vector<double>& args = arguments(set);
    std::vector<double> out(args.size());
    const std::size_t whole = args.size() / 3 * 3;
    for (auto _ : state) {
        for (std::size_t i = 0; i < whole; i += 3) {
            const quorvane::LogTriple l = quorvane::natural_log_triple(args[i], args[i + 1], args[i + 2]);
            out[i] = l.first;
            out[i + 1] = l.second;
            out[i + 2] = l.third;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_call"] = benchmark::Counter(
        static_cast<double>(whole), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <double (*Log)(double)>
void register_function(const char* name) {
    for (const char* set : {"whole_range", "score"}) {
        const std::string s = set;
        benchmark::RegisterBenchmark(("log/" + std::string(name) + "/latency/" + s).c_str(), latency<Log>, s);
        benchmark::RegisterBenchmark(("log/" + std::string(name) + "/throughput/" + s).c_str(), throughput<Log>, s);
    }
}

const bool registered = [] {
    register_function<quorvane::natural_log>("natural_log");
    for (const char* set : {"whole_range", "score"})
        benchmark::RegisterBenchmark(("log/natural_log_triple/throughput/" + std::string(set)).c_str(),
                                     triple_throughput, std::string(set));
    register_function<platform_log>("std::log");
#if defined(QUORVANE_HAVE_LLVM_LIBC_LOG)
    register_function<llvm_libc_log>("llvm_libc");
#endif
    return true;
}();

}  // namespace

std::vector<LogAgreement> log_agreement() {
    std::vector<LogAgreement> rows;
#if defined(QUORVANE_HAVE_LLVM_LIBC_LOG)
    for (const char* set : {"whole_range", "score"}) {
        // 100,000 arguments of the set's kind (the timed 4096 and more)
        std::vector<double> args;
        for (int round = 0; args.size() < 100000; ++round) {
            std::mt19937_64 rng(1000 + round);
            const std::vector<double>& base = arguments(set);
            for (double a : base) {
                // the next representable neighbours move the fraction bits
                const std::uint64_t step = rng() % 1024;
                std::uint64_t b;
                std::memcpy(&b, &a, sizeof b);
                b += step;
                double x;
                std::memcpy(&x, &b, sizeof x);
                if (std::isfinite(x) && x > 0) args.push_back(x);
            }
        }
        args.resize(100000);
        LogAgreement natural{"natural_log", set, 0, static_cast<std::int64_t>(args.size())};
        LogAgreement platform{"std::log", set, 0, static_cast<std::int64_t>(args.size())};
        for (double x : args) {
            const double reference = quorvane_llvm_libc_log(x);
            if (quorvane::natural_log(x) != reference) ++natural.differ;
            if (platform_log(x) != reference) ++platform.differ;
        }
        rows.push_back(natural);
        rows.push_back(platform);
    }
#endif
    return rows;
}

}  // namespace quorvane_bench
