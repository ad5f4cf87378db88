// The fast evaluations of the count sums give the same bits as the plain
// sequential loop. The reference below is this test's own copy of the
// definition: starting from 0, add 1/(theta + j) (subtract
// 1/((theta + j)*(theta + j)) for the curvature) for every unit of every
// count, counts in order, j ascending, one rounding per operation. Every
// evaluation path of the library (the automatic choice and each path forced)
// must match it bit for bit on families of random inputs chosen to reach
// binade edges, ties, the end of the prefix table, zero and negative counts,
// and theta far from 1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "natural_log.h"
#include "plain_reference.h"
#include "platform.h"
#include "quorvane.h"
#include "score_terms.h"

namespace {

using quorvane::SumMethod;

std::uint64_t bits(double x) { return quorvane::to_bits(x); }

// splitmix64: the same stream on every platform and standard library.
struct Rng {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * 0x1p-53; }
    std::int32_t below(std::int32_t n) { return static_cast<std::int32_t>(next() % static_cast<std::uint64_t>(n)); }
    double log_uniform(double lo, double hi) { return lo * std::pow(hi / lo, uniform()); }
    // Roughly geometric counts of the given mean: overdispersed like real data.
    std::int32_t count(double mean) {
        return static_cast<std::int32_t>(std::floor(-mean * std::log(1.0 - uniform())));
    }
};

struct Sums {
    double digamma, trigamma;
    long ties;  // additions whose exact result lay half-way between two doubles
};

// Whether fl(h + t) is decided by the tie rule: h + t exactly half-way
// between two consecutive doubles of h's binade.
bool is_tie(double h, double t) {
    if (!(h >= std::numeric_limits<double>::min()) || !std::isfinite(h)) return false;
    int e;
    std::frexp(h, &e);                     // h in [2^(e-1), 2^e)
    const double x = std::ldexp(t, 53 - e);  // t / ulp(h), exact
    return x < 0x1p52 && x - std::floor(x) == 0.5;
}

Sums reference(const std::vector<std::int32_t>& c, double theta) {
    Sums s{0.0, 0.0, 0};
    double h = 0.0;  // the curvature's running value is -h
    for (std::int32_t y : c) {
        for (std::int32_t j = 0; j < y; ++j) {
            const double t = 1.0 / (theta + static_cast<double>(j));
            s.ties += is_tie(s.digamma, t);
            s.digamma += t;
            const double u = theta + static_cast<double>(j);
            const double q = 1.0 / (u * u);
            s.ties += is_tie(h, q);
            h += q;
            s.trigamma -= q;
        }
    }
    return s;
}

struct Case {
    std::vector<std::int32_t> counts;
    double theta;
};

struct Family {
    const char* name;
    int cases;
    Case (*make)(Rng&);
    bool needs_ties;  // the family exists to reach the tie rule
};

std::vector<std::int32_t> counts_of_mean(Rng& r, std::int32_t n, double mean) {
    std::vector<std::int32_t> c(n);
    for (auto& y : c) y = r.count(mean);
    return c;
}

const Family kFamilies[] = {
    {"moderate", 300,
     [](Rng& r) {
         return Case{counts_of_mean(r, 1 + r.below(300), r.log_uniform(0.5, 1000)),
                     r.log_uniform(1e-3, 1e4)};
     }, false},
    {"small_theta", 150,
     [](Rng& r) {
         return Case{counts_of_mean(r, 1 + r.below(200), r.log_uniform(1, 300)),
                     r.log_uniform(1e-9, 1e-2)};
     }, false},
    {"large_theta", 150,
     [](Rng& r) {
         return Case{counts_of_mean(r, 1 + r.below(200), r.log_uniform(1, 2000)),
                     r.log_uniform(1e3, 1e12)};
     }, false},
    {"huge_counts", 25,
     [](Rng& r) {
         return Case{counts_of_mean(r, 1 + r.below(5), r.log_uniform(3000, 60000)),
                     r.log_uniform(1e-2, 1e5)};
     }, false},
    // Many large counts: runs of counts summed a chunk of indices at a time.
    {"many_large_counts", 30,
     [](Rng& r) {
         std::vector<std::int32_t> c = counts_of_mean(r, 1 + r.below(300), r.log_uniform(1500, 8000));
         if (r.below(2) == 0) c[r.below(static_cast<std::int32_t>(c.size()))] = r.below(3);
         return Case{c, r.log_uniform(0.05, 1e4)};
     }, false},
    {"single_huge_count", 25,
     [](Rng& r) {
         std::vector<std::int32_t> c = counts_of_mean(r, 1 + r.below(40), 0.3);
         c[r.below(static_cast<std::int32_t>(c.size()))] = 50000 + r.below(400000);
         for (auto& y : c) if (r.below(4) == 0) y = -y - 1;
         return Case{c, r.log_uniform(1e-2, 1e4)};
     }, false},
    {"zero_and_negative", 150,
     [](Rng& r) {
         std::vector<std::int32_t> c = counts_of_mean(r, 1 + r.below(400), r.log_uniform(1, 200));
         const std::int32_t extremes[] = {0, -1, std::numeric_limits<std::int32_t>::min()};
         for (auto& y : c)
             if (r.below(2) == 0) y = r.below(3) == 0 ? extremes[r.below(3)] : -r.below(1000);
         return Case{c, r.log_uniform(1e-2, 1e3)};
     }, false},
    // Short sums of small counts keep the terms within a few binades of the
    // running sum, where half of all additions can be ties.
    {"ties", 400,
     [](Rng& r) {
         return Case{counts_of_mean(r, 1 + r.below(60), r.log_uniform(0.5, 8)),
                     r.log_uniform(0.1, 100)};
     }, true},
    // theta with few significant bits: terms that are exact or nearly so.
    {"dyadic_theta", 150,
     [](Rng& r) {
         const double theta = std::ldexp(1.0 + r.below(16), r.below(24) - 12);
         return Case{counts_of_mean(r, 1 + r.below(300), r.log_uniform(1, 500)), theta};
     }, true},
    // Counts either side of a few thousand, where a fixed-size table ends.
    {"table_end", 40,
     [](Rng& r) {
         std::vector<std::int32_t> c(1 + r.below(30));
         for (auto& y : c) y = 1800 + r.below(600);
         return Case{c, r.log_uniform(0.05, 500)};
     }, false},
};

void PrintTo(const Family& f, std::ostream* os) { *os << f.name; }

class FastPath : public ::testing::TestWithParam<Family> {};

TEST_P(FastPath, EveryPathMatchesThePlainLoopBitForBit) {
    const Family& f = GetParam();
    Rng rng{0x5eed0000u + static_cast<std::uint64_t>(std::strlen(f.name))};
    const SumMethod methods[] = {SumMethod::automatic, SumMethod::plain, SumMethod::table,
                                 SumMethod::blockwise};
    const char* method_names[] = {"automatic", "plain", "table", "blockwise"};
    long ties = 0;
    for (int k = 0; k < f.cases; ++k) {
        const Case c = f.make(rng);
        const Sums want = reference(c.counts, c.theta);
        ties += want.ties;
        const auto total = static_cast<std::int32_t>(c.counts.size());
        for (int m = 0; m < 4; ++m) {
            const double d = quorvane::digamma_difference_sum(c.counts.data(), total, c.theta, methods[m]);
            const double g = quorvane::trigamma_difference_sum(c.counts.data(), total, c.theta, methods[m]);
            ASSERT_EQ(bits(d), bits(want.digamma))
                << f.name << " case " << k << ", " << method_names[m] << ", theta "
                << c.theta << ", " << total << " counts: " << d << " vs " << want.digamma;
            ASSERT_EQ(bits(g), bits(want.trigamma))
                << f.name << " case " << k << ", " << method_names[m] << ", theta "
                << c.theta << ", " << total << " counts: " << g << " vs " << want.trigamma;
        }
    }
    // A family meant for the tie rule that never reaches it proves nothing.
    if (f.needs_ties) {
        EXPECT_GT(ties, 100) << f.name;
    }
}

INSTANTIATE_TEST_SUITE_P(RandomFamilies, FastPath, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& param_info) {
                             return std::string(param_info.param.name);
                         });

// theta outside (0, inf) has terms of either sign, infinite or NaN; such
// sums are the plain loop's, including the sign of a zero and of a NaN.
// Tiny and huge theta give infinite, subnormal or vanishing terms.
TEST(FastPathSpecialTheta, MatchesThePlainLoop) {
    const double inf = std::numeric_limits<double>::infinity();
    const double thetas[] = {0.0, -0.0, -1.0, -2.5, -1e6, std::nan(""), inf, -inf,
                             5e-324, 1e-310, 1e-160, 1e-150, 1e250, 1e300,
                             std::numeric_limits<double>::max()};
    Rng rng{42};
    const std::vector<std::int32_t> counts = counts_of_mean(rng, 200, 40);
    for (double theta : thetas) {
        const Sums want = reference(counts, theta);
        for (SumMethod m : {SumMethod::automatic, SumMethod::table, SumMethod::blockwise}) {
            const auto total = static_cast<std::int32_t>(counts.size());
            EXPECT_EQ(bits(quorvane::digamma_difference_sum(counts.data(), total, theta, m)),
                      bits(want.digamma)) << "theta " << theta;
            EXPECT_EQ(bits(quorvane::trigamma_difference_sum(counts.data(), total, theta, m)),
                      bits(want.trigamma)) << "theta " << theta;
        }
    }
}

// Nothing to add: +0 from every path, never -0 (the curvature's sum is
// formed as a negated sum on the fast paths), and no count is read when
// total <= 0.
TEST(FastPathSpecialTheta, EmptyAndZeroSumsArePositiveZero) {
    const std::int32_t counts[] = {0, -3, 0, std::numeric_limits<std::int32_t>::min()};
    for (SumMethod m : {SumMethod::automatic, SumMethod::table, SumMethod::blockwise}) {
        EXPECT_EQ(bits(quorvane::digamma_difference_sum(counts, 4, 2.0, m)), 0u);
        EXPECT_EQ(bits(quorvane::trigamma_difference_sum(counts, 4, 2.0, m)), 0u);
        EXPECT_EQ(bits(quorvane::trigamma_difference_sum(nullptr, -5, 2.0, m)), 0u);
        // 1e200^2 overflows: every curvature term is 1/inf = 0.
        const std::int32_t big[] = {3000, 5};
        EXPECT_EQ(bits(quorvane::trigamma_difference_sum(big, 2, 1e200, m)), 0u);
    }
}

// The library's estimate must be the same bits as the plain reference
// estimator on data large enough for its fast paths (and its reuse of the
// score at the start value).
TEST(FastPathEstimate, NewtonShapeMatchesThePlainEstimator) {
    Rng rng{7};
    for (int k = 0; k < 40; ++k) {
        std::int32_t n[3];
        double mu[3];
        std::vector<std::int32_t> c;
        const double mean = rng.log_uniform(2, 3000);
        for (int g = 0; g < 3; ++g) {
            n[g] = 4 + rng.below(k < 30 ? 60 : 300);
            const std::vector<std::int32_t> part = counts_of_mean(rng, n[g], mean * (0.5 + g * 0.5));
            double sum = 0;
            for (std::int32_t y : part) sum += y;
            mu[g] = sum / n[g];
            c.insert(c.end(), part.begin(), part.end());
        }
        double got = -1.0;
        newton_Shape(c.data(), &mu[0], &mu[1], &mu[2], &n[0], &n[1], &n[2], &got);
        const plain_reference::Groups g{{mu[0], mu[1], mu[2]}, {n[0], n[1], n[2]}};
        const double want = plain_reference::estimate(c.data(), g);
        ASSERT_EQ(bits(got), bits(want)) << "case " << k << ": " << got << " vs " << want;
    }
}

}  // namespace
