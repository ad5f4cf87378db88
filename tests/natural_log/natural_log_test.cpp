// natural_log against MPFR's correctly rounded logarithm, bit for bit.
//
// Each family of arguments is one named case of the same test body: random
// doubles over the whole range (every exponent equally likely, subnormals
// included), the quotients theta/(theta + mu) the score takes the logarithm
// of, arguments within a few ulps to 2^-1 of 1 on both sides, subnormals,
// huge values and the edges of every table interval. A wrong bit anywhere in
// the fast stage's error bound, the table or the accurate stage shows as a
// mismatch here. The published hard-to-round arguments (hard_cases.txt), the
// special values the score relies on, and the committed reduction table
// itself (against a 200-bit MPFR logarithm) are checked separately. Where LLVM
// libc's log is available (the wrapper shared object of the benchmarks), it is
// compared bit for bit too.
//
// QUORVANE_NATURAL_LOG_SCALE multiplies every family's size (the default,
// 1, makes ten million arguments over the whole range); the families run on
// all cores, at most 8.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if defined(QUORVANE_LLVM_LIBC_LOG)
#include <dlfcn.h>
#endif

#include "argument_families.h"
#include "natural_log.h"
#include "natural_log_table.h"

namespace {

using namespace quorvane_test;

// MPFR's logarithm rounded once to the nearest double.
class MpfrLog {
public:
    MpfrLog() {
        mpfr_init2(in_, 53);
        mpfr_init2(out_, 53);
    }
    ~MpfrLog() {
        mpfr_clear(in_);
        mpfr_clear(out_);
        mpfr_free_cache();  // this thread's cached constants (ln 2), for LeakSanitizer
    }
    MpfrLog(const MpfrLog&) = delete;
    MpfrLog& operator=(const MpfrLog&) = delete;
    double operator()(double x) {
        mpfr_set_d(in_, x, MPFR_RNDN);  // exact
        mpfr_log(out_, in_, MPFR_RNDN);
        return mpfr_get_d(out_, MPFR_RNDN);
    }

private:
    mpfr_t in_, out_;
};

double scale() {
    const char* s = std::getenv("QUORVANE_NATURAL_LOG_SCALE");
    const double v = s ? std::atof(s) : 1.0;
    return v > 0 ? v : 1.0;
}

unsigned worker_count() {
    const unsigned n = std::thread::hardware_concurrency();
    return std::max(1u, std::min(8u, n));
}

struct Mismatch {
    double x, got, expected;
};

// Runs `under_test` over a fraction of the family's arguments on all
// workers, against `reference` or else MPFR; returns the number of mismatches
// and keeps the first few.
using LogFunction = double (*)(double);

std::int64_t sweep(const Family& f, double fraction, std::uint64_t seed, std::vector<Mismatch>& first,
                   LogFunction under_test, LogFunction reference) {
    const std::int64_t total = static_cast<std::int64_t>(static_cast<double>(f.count) * fraction * scale());
    const unsigned workers = worker_count();
    std::vector<std::int64_t> failed(workers, 0);
    std::mutex m;
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            std::mt19937_64 rng(seed * 1000003u + w);
            MpfrLog mpfr;
            const std::int64_t n = total / workers + (w < total % workers ? 1 : 0);
            for (std::int64_t k = 0; k < n; ++k) {
                const double x = f.next(rng);
                const double got = under_test(x);
                const double expected = reference ? reference(x) : mpfr(x);
                if (bits_of(got) != bits_of(expected)) {
                    ++failed[w];
                    std::lock_guard<std::mutex> lock(m);
                    if (first.size() < 10) first.push_back({x, got, expected});
                }
            }
        });
    for (auto& t : threads) t.join();
    std::int64_t sum = 0;
    for (auto v : failed) sum += v;
    return sum;
}

std::string describe(const std::vector<Mismatch>& first) {
    std::string s;
    char line[200];
    for (const Mismatch& m : first) {
        std::snprintf(line, sizeof line, "  log(%a) = %a, expected %a\n", m.x, m.got, m.expected);
        s += line;
    }
    return s;
}

double natural_log(double x) { return quorvane::natural_log(x); }
double from_accurate_stage(double x) { return quorvane::natural_log_from_accurate_stage(x); }
double last_stage(double x) { return quorvane::natural_log_last_stage(x); }

std::uint64_t seed_of(const char* name) { return std::hash<std::string>{}(name) & 0xffff; }

class CorrectlyRounded : public ::testing::TestWithParam<Family> {};

TEST_P(CorrectlyRounded, MatchesMpfrBitForBit) {
    const Family& f = GetParam();
    std::vector<Mismatch> first;
    const std::int64_t failed = sweep(f, 1.0, seed_of(f.name), first, natural_log, nullptr);
    EXPECT_EQ(failed, 0) << f.name << ":\n" << describe(first);
}

// The later stages forced, each on its own: the fast stage sends them only
// a small share of the arguments (natural_log.cpp counts it), and the
// accurate stage the last one far fewer, so the full sweep above barely
// reaches them.
TEST_P(CorrectlyRounded, AccurateStageMatchesMpfr) {
    const Family& f = GetParam();
    std::vector<Mismatch> first;
    const std::int64_t failed = sweep(f, 0.02, seed_of(f.name) + 1, first, from_accurate_stage, nullptr);
    EXPECT_EQ(failed, 0) << f.name << ":\n" << describe(first);
}

TEST_P(CorrectlyRounded, LastStageMatchesMpfr) {
    const Family& f = GetParam();
    std::vector<Mismatch> first;
    const std::int64_t failed = sweep(f, 0.002, seed_of(f.name) + 2, first, last_stage, nullptr);
    EXPECT_EQ(failed, 0) << f.name << ":\n" << describe(first);
}

INSTANTIATE_TEST_SUITE_P(Families, CorrectlyRounded, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& p) { return std::string(p.param.name); });

// Published hard-to-round arguments, as they are and scaled by powers of two
// (which moves log x by multiples of ln 2 and so tests other exponents with
// the same fraction), and their neighbours one ulp away.
TEST(NaturalLog, HardToRoundArgumentsMatchMpfr) {
    std::ifstream in(QUORVANE_HARD_CASES);
    ASSERT_TRUE(in) << "cannot read " << QUORVANE_HARD_CASES;
    std::vector<double> xs;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        xs.push_back(std::strtod(line.c_str(), nullptr));
    }
    ASSERT_GT(xs.size(), 800u);
    MpfrLog mpfr;
    std::int64_t checked = 0;
    std::vector<Mismatch> first;
    for (double x : xs) {
        ASSERT_GT(x, 0.0) << line;
        for (double y : {x, std::nextafter(x, 0.0), std::nextafter(x, 2 * x)}) {
            const double expected = mpfr(y);
            for (LogFunction f : {natural_log, from_accurate_stage, last_stage}) {
                const double got = f(y);
                ++checked;
                if (bits_of(got) != bits_of(expected) && first.size() < 10) first.push_back({y, got, expected});
            }
        }
    }
    EXPECT_TRUE(first.empty()) << describe(first);
    EXPECT_EQ(checked, static_cast<std::int64_t>(9 * xs.size()));
}

// The special cases the score relies on, and the exact ones, bit for bit.
TEST(NaturalLog, SpecialValues) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double x;
        double expected;  // NaN: any NaN
    };
    const Case cases[] = {
        {"one is +0", 1.0, 0.0},
        {"+0 is -inf", 0.0, -kInf},
        {"-0 is -inf", -0.0, -kInf},
        {"+inf is +inf", kInf, kInf},
        {"-inf is NaN", -kInf, kNaN},
        {"negative is NaN", -1.0, kNaN},
        {"negative subnormal is NaN", -0x1p-1074, kNaN},
        {"largest negative is NaN", -std::numeric_limits<double>::max(), kNaN},
        {"NaN is NaN", kNaN, kNaN},
        {"negative NaN is NaN", -kNaN, kNaN},
        {"2 is ln 2", 2.0, 0x1.62e42fefa39efp-1},
        {"1/2 is -ln 2", 0.5, -0x1.62e42fefa39efp-1},
        {"smallest subnormal", 0x1p-1074, -0x1.74385446d71c3p+9},
        {"largest double", std::numeric_limits<double>::max(), 0x1.62e42fefa39efp+9},
        {"one ulp above 1", 1.0 + 0x1p-52, 0x1.fffffffffffffp-53},  // 2^-52 - 2^-105 + ...
        {"one ulp below 1", 1.0 - 0x1p-53, -0x1p-53},
    };
    for (const Case& c : cases) {
        const double got = quorvane::natural_log(c.x);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(got)) << c.name;
        else
            EXPECT_EQ(bits_of(got), bits_of(c.expected)) << c.name << ": " << got;
    }
}

// The committed table against MPFR: every property the fast stage relies on.
TEST(NaturalLog, ReductionTableMatchesMpfr) {
    namespace t = quorvane::natural_log_table;
    mpfr_t exact, ref, diff;
    mpfr_inits2(400, exact, ref, diff, static_cast<mpfr_ptr>(nullptr));
    auto check_split = [&](double hi, double lo, const char* what, int i) {
        // hi a multiple of 2^-42, |hi + lo - ref| <= 2^-95
        EXPECT_EQ(std::ldexp(hi, 42), std::nearbyint(std::ldexp(hi, 42))) << what << " " << i;
        mpfr_set_d(diff, hi, MPFR_RNDN);
        mpfr_add_d(diff, diff, lo, MPFR_RNDN);
        mpfr_sub(diff, diff, ref, MPFR_RNDN);
        EXPECT_LE(std::fabs(mpfr_get_d(diff, MPFR_RNDN)), 0x1p-95) << what << " " << i;
    };
    mpfr_set_ui(ref, 2, MPFR_RNDN);
    mpfr_log(ref, ref, MPFR_RNDN);
    check_split(t::kLn2Hi, t::kLn2Lo, "ln2", 0);
    double max_dx = 0;
    for (int i = 0; i < 256; ++i) {
        const t::Entry& e = t::kReduction[i];
        EXPECT_EQ(std::ldexp(e.r, 9), std::nearbyint(std::ldexp(e.r, 9))) << i;
        EXPECT_TRUE(e.r >= 0.5 && e.r <= 1.0) << i;
        // c = (1 + i/256) r - 1 exactly
        mpfr_set_d(exact, 1.0 + i / 256.0, MPFR_RNDN);
        mpfr_mul_d(exact, exact, e.r, MPFR_RNDN);
        mpfr_sub_ui(exact, exact, 1, MPFR_RNDN);
        EXPECT_EQ(mpfr_cmp_d(exact, e.c), 0) << i;
        // dx over the interval [a, a + 2^-8 - 2^-52]
        const double top = e.c + (0x1p-8 - 0x1p-52) * e.r;
        max_dx = std::max({max_dx, std::fabs(e.c), std::fabs(top)});
        EXPECT_LE(std::fabs(e.c), 0x1p-8) << i;
        EXPECT_LE(std::fabs(top), 0x1p-8) << i;
        mpfr_set_d(ref, e.r, MPFR_RNDN);
        mpfr_log(ref, ref, MPFR_RNDN);
        mpfr_neg(ref, ref, MPFR_RNDN);
        check_split(e.log_hi, e.log_lo, "log r", i);
    }
    EXPECT_EQ(t::kReduction[0].r, 1.0);
    EXPECT_EQ(t::kReduction[255].r, 0.5);
    EXPECT_EQ(t::kReduction[255].log_hi, t::kLn2Hi);
    EXPECT_EQ(t::kReduction[255].log_lo, t::kLn2Lo);
    EXPECT_LE(max_dx, t::kMaxReduced);
    mpfr_clears(exact, ref, diff, static_cast<mpfr_ptr>(nullptr));
}

#if defined(QUORVANE_LLVM_LIBC_LOG)
// LLVM libc's log (correctly rounded, with FMA) through its wrapper shared
// object: the same bits on the whole range and on the score's arguments.
TEST(NaturalLog, SameBitsAsLlvmLibc) {
    void* handle = dlopen(QUORVANE_LLVM_LIBC_LOG, RTLD_NOW | RTLD_LOCAL);
    if (!handle) GTEST_SKIP() << "cannot load " << QUORVANE_LLVM_LIBC_LOG << ": " << dlerror();
    const auto llvm_log = reinterpret_cast<LogFunction>(dlsym(handle, "quorvane_llvm_libc_log"));
    ASSERT_NE(llvm_log, nullptr);
    for (const Family& f : kFamilies) {
        std::vector<Mismatch> first;
        const std::int64_t failed = sweep(f, 0.1, 99, first, natural_log, llvm_log);
        EXPECT_EQ(failed, 0) << f.name << ":\n" << describe(first);
    }
}
#endif

}  // namespace
