// The accurate score and curvature of a count histogram against 50-digit
// mpmath references (score_cases.tsv, written by make_score_cases.py):
// every value within its own error bound, and where a row sets a goal, the
// bound itself within that goal of the exact value (so a bound that
// claims accuracy it does not have, and one that is grossly pessimistic,
// both fail). Then the arguments at the ends of the range, and that the bits
// depend on the histogram alone, whether or not its terms are computed once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "count_histogram.h"
#include "digamma_differences.h"
#include "platform.h"
#include "score_and_curvature.h"

namespace quorvane::host {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kUnit = 0x1p-53;

struct Case {
    std::string name;
    double theta = 0, score = 0, curvature = 0, score_goal = 0, curvature_goal = 0;
    CountHistogram histogram;
};

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
    return parts;
}

std::vector<Case> read_cases() {
    std::ifstream in(QUORVANE_SCORE_CASES);
    std::vector<Case> cases;
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        const std::vector<std::string> f = split(line, '\t');
        if (f.size() != 9) continue;
        Case c;
        c.name = f[0];
        c.theta = std::strtod(f[1].c_str(), nullptr);
        c.score = std::strtod(f[2].c_str(), nullptr);
        c.curvature = std::strtod(f[3].c_str(), nullptr);
        c.score_goal = std::strtod(f[4].c_str(), nullptr);
        c.curvature_goal = std::strtod(f[5].c_str(), nullptr);
        const std::vector<std::string> sizes = split(f[6], ','), sums = split(f[7], ',');
        for (int k = 0; k < 3; ++k) {
            c.histogram.sizes[k] = std::strtoll(sizes[k].c_str(), nullptr, 10);
            c.histogram.sums[k] = std::strtoll(sums[k].c_str(), nullptr, 10);
        }
        for (const std::string& pair : split(f[8], ',')) {
            const std::size_t colon = pair.find(':');
            c.histogram.values.push_back(static_cast<std::int32_t>(std::strtol(pair.c_str(), nullptr, 10)));
            c.histogram.multiplicities.push_back(std::strtoll(pair.c_str() + colon + 1, nullptr, 10));
        }
        cases.push_back(c);
    }
    return cases;
}

// |computed - exact| <= bound, with the reference's own rounding to a double
// (half an ulp) allowed for; where a goal is set, the error within it and
// the bound within ten times it. Beyond the largest double, the same
// infinity.
void expect_within_bound(const char* what, const BoundedValue& computed, double exact, double goal) {
    if (std::isinf(exact)) {
        EXPECT_EQ(computed.value, exact) << what;
        return;
    }
    const double error = std::fabs(computed.value - exact);
    EXPECT_LE(error, computed.error_bound + kUnit * std::fabs(exact))
        << what << " " << computed.value << " exact " << exact << " bound " << computed.error_bound;
    if (goal > 0) {
        EXPECT_LE(error, goal * std::fabs(exact)) << what << " " << computed.value << " exact " << exact;
        EXPECT_LE(computed.error_bound, 10 * goal * std::fabs(exact))
            << what << " bound " << computed.error_bound << " exact " << exact;
    }
}

std::uint64_t bits(double x) { return quorvane::to_bits(x); }

TEST(ScoreAndCurvature, AgreeWithHighPrecisionWithinTheirBounds) {
    const std::vector<Case> cases = read_cases();
    ASSERT_GE(cases.size(), 50u) << "could not read " << QUORVANE_SCORE_CASES;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BoundedValue s = score(c.histogram, c.theta), d = curvature(c.histogram, c.theta);
        expect_within_bound("score", s, c.score, c.score_goal);
        expect_within_bound("curvature", d, c.curvature, c.curvature_goal);
        // The evaluator that computes the histogram's terms once: the same bits.
        const ScoreFunctions f(c.histogram);
        EXPECT_EQ(bits(f.score(c.theta).value), bits(s.value));
        EXPECT_EQ(bits(f.score(c.theta).error_bound), bits(s.error_bound));
        EXPECT_EQ(bits(f.curvature(c.theta).value), bits(d.value));
        EXPECT_EQ(bits(f.curvature(c.theta).error_bound), bits(d.error_bound));
        // Both in one pass: the same bits again.
        const ScoreAndCurvature both = f.both(c.theta);
        EXPECT_EQ(bits(both.score.value), bits(s.value));
        EXPECT_EQ(bits(both.score.error_bound), bits(s.error_bound));
        EXPECT_EQ(bits(both.curvature.value), bits(d.value));
        EXPECT_EQ(bits(both.curvature.error_bound), bits(d.error_bound));
        // Where bounds are offered, they are bounds.
        const ScoreFunctions::ScoreBounds b = f.score_bounds(c.theta);
        if (!std::isnan(b.lower)) {
            EXPECT_LE(b.lower, c.score);
            EXPECT_GE(b.upper, c.score);
        }
        // A score said to be certainly positive is, exactly and as computed.
        if (f.certainly_positive(c.theta)) {
            EXPECT_GT(c.score, 0.0);
            EXPECT_GT(s.value - s.error_bound, 0.0);
        }
    }
}

// The search's cheap bounds on many distinct counts, spread from 0 to
// 2^31 - 1 and clustered near 1e3: the lower below the score less its error
// bound and the upper above it plus its bound (so around the exact score),
// within the bins' losses of 0.005 and 0.02 a count of it, and not offered
// beyond the counts or on a histogram with few distinct counts.
TEST(ScoreAndCurvature, BoundsHoldAndAreClose) {
    std::mt19937 rng(11);
    std::vector<std::int32_t> counts;
    std::vector<std::uint8_t> codes;
    for (int i = 0; i < 900; ++i) {
        const double draw = static_cast<double>(rng() % 10000) / 10000.0;
        const double spread = i % 3 == 0 ? std::pow(2.0, 31.0 * draw) - 1.0 : 1000.0 * std::exp(draw - 0.5);
        counts.push_back(i % 17 == 0 ? static_cast<std::int32_t>(rng() % 33) : static_cast<std::int32_t>(spread));
        codes.push_back(static_cast<std::uint8_t>(i % 3));
    }
    const CountHistogram h = histogram_of(counts.data(), codes.data(), counts.size());
    ASSERT_GT(h.values.size(), 500u);
    const ScoreFunctions f(h);
    const double n = static_cast<double>(counts.size());
    int offered = 0;
    for (double theta = 1e-4; theta < 1e4; theta *= 1.7) {
        const ScoreFunctions::ScoreBounds b = f.score_bounds(theta);
        if (std::isnan(b.lower)) continue;
        ++offered;
        const BoundedValue s = f.score(theta);
        EXPECT_LE(b.lower, s.value - s.error_bound) << theta;
        EXPECT_GE(b.upper, s.value + s.error_bound) << theta;
        EXPECT_GE(b.lower, s.value - 0.005 * n) << theta;
        EXPECT_LE(b.upper, s.value + 0.02 * n) << theta;
    }
    EXPECT_GT(offered, 20);
    EXPECT_TRUE(std::isnan(f.score_bounds(3e9).lower));
    const CountHistogram few{{0, 40, 41, 1000}, {3, 2, 1, 1}, {3, 2, 2}, {41, 2, 1039}};
    EXPECT_TRUE(std::isnan(ScoreFunctions(few).score_bounds(1.0).upper));
}

// The upward search's cheap test of a positive score, on histograms of few
// and of many distinct counts (from 1 to 2^31 - 1, with zeros, one group
// empty, and less dispersed than Poisson's), per count, per bin and beyond
// the counts: wherever it says positive, the accurate score less its error
// bound is positive (by far more than that bound); and it says so far below
// the root, where the search would otherwise evaluate the score (at theta =
// 0.01 and 1/125 of the first negative candidate of the search's grid), and
// on underdispersed data far beyond the counts, where the search ends.
TEST(ScoreAndCurvature, CertainlyPositiveOnlyWhereTheScoreIs) {
    std::mt19937 rng(5);
    struct Shape {
        const char* name;
        int n;
        double mean;
        bool spread;  // counts spread over the whole range, else near the mean
        bool empty_group;
        bool underdispersed = false;  // binomial counts of the mean
    };
    const Shape shapes[] = {{"few small", 12, 3, false, false},   {"few large", 12, 1e5, false, false},
                            {"many near 1e3", 999, 1e3, false, false}, {"many spread", 999, 0, true, false},
                            {"two groups", 99, 50, false, true},   {"mostly zeros", 200, 0.05, false, false},
                            {"underdispersed few", 12, 4, false, false, true},
                            {"underdispersed many", 999, 3e4, false, false, true}};
    int claimed = 0;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        for (int draw = 0; draw < 20; ++draw) {
            std::vector<std::int32_t> counts;
            std::vector<std::uint8_t> codes;
            std::gamma_distribution<double> rate(1.0 + draw % 5, 1.0 / (1.0 + draw % 5));
            for (int i = 0; i < shape.n; ++i) {
                const double u = static_cast<double>(rng() % 100000) / 100000.0;
                double value;
                if (shape.spread) {
                    value = std::pow(2.0, 31.0 * u) - 1.0;
                } else if (shape.underdispersed) {
                    std::binomial_distribution<std::int64_t> count(static_cast<std::int64_t>(2 * shape.mean), 0.5);
                    value = static_cast<double>(count(rng));
                } else {
                    std::poisson_distribution<std::int64_t> count(shape.mean * rate(rng));
                    value = static_cast<double>(std::min<std::int64_t>(count(rng), 2147483647));
                }
                counts.push_back(static_cast<std::int32_t>(value));
                codes.push_back(static_cast<std::uint8_t>(shape.empty_group ? i % 2 : i % 3));
            }
            const CountHistogram h = histogram_of(counts.data(), codes.data(), counts.size());
            const ScoreFunctions f(h);
            double first_negative = 0;
            for (double theta = 0.01; theta <= 488281.25; theta *= 5)
                if (f.score(theta).value < 0) {
                    first_negative = theta;
                    break;
                }
            for (double theta = 1e-4; theta < 1e30; theta *= 1.9) {
                if (!f.certainly_positive(theta)) continue;
                ++claimed;
                const BoundedValue s = f.score(theta);
                EXPECT_GT(s.value - s.error_bound, 0.0) << theta;
                EXPECT_GT(s.value, 1e6 * s.error_bound) << theta;
            }
            // A2 = sum m v (v - 1) - sum Y_k^2 / N_k < 0: less dispersed than Poisson.
            double a2 = 0;
            for (std::size_t i = 0; i < h.values.size(); ++i)
                a2 += static_cast<double>(h.multiplicities[i]) * h.values[i] * (h.values[i] - 1.0);
            for (int k = 0; k < 3; ++k)
                if (h.sizes[k] > 0) {
                    const double y = static_cast<double>(h.sums[k]);
                    a2 -= y * y / static_cast<double>(h.sizes[k]);
                }
            if (shape.underdispersed && a2 < -1e-6 * h.values.back()) EXPECT_TRUE(f.certainly_positive(9.1e25));
            if (first_negative > 0.01 * 8 && shape.mean >= 1) {
                EXPECT_TRUE(f.certainly_positive(0.01));
                EXPECT_TRUE(f.certainly_positive(first_negative / 125)) << first_negative;
            }
        }
    }
    EXPECT_GT(claimed, 500);
    const CountHistogram zeros{{0}, {6}, {2, 2, 2}, {0, 0, 0}};
    EXPECT_FALSE(ScoreFunctions(zeros).certainly_positive(1.0));
    for (const double bad : {0.0, -1.0, kInf, std::nan(""), 1e-300})
        EXPECT_FALSE(ScoreFunctions(CountHistogram{{0, 5}, {3, 3}, {2, 2, 2}, {5, 5, 5}}).certainly_positive(bad));
}

// The worked case: a few small counts among zeros, where the plain double
// sum has the wrong sign from theta = 488281.25 on.
TEST(ScoreAndCurvature, KeepTheSignWhereThePlainSumLosesIt) {
    CountHistogram h{{0, 2}, {11, 1}, {2, 5, 5}, {2, 0, 0}};
    for (double theta = 488281.25; theta < 1e95; theta *= 7.3) {  // S above 1e-286
        const BoundedValue s = score(h, theta);
        EXPECT_GT(s.value, 0) << theta;
        EXPECT_LT(s.error_bound, 1e-13 * s.value) << theta;
        // S ~ 1/(3 theta^3): the leading term of the exact series.
        EXPECT_NEAR(s.value * theta * theta * theta, 1.0 / 3, 1e-5) << theta;
    }
}

TEST(ScoreAndCurvature, EndsOfTheRange) {
    CountHistogram h{{0, 1, 7, 2147483647}, {3, 2, 1, 1}, {3, 2, 2}, {2147483647, 2, 7}};
    for (const double bad : {0.0, -1.0, -kInf, std::nan("")}) {
        EXPECT_TRUE(std::isnan(score(h, bad).value)) << bad;
        EXPECT_TRUE(std::isnan(curvature(h, bad).value)) << bad;
    }
    EXPECT_EQ(score(h, kInf).value, 0.0);
    EXPECT_EQ(score(h, kInf).error_bound, 0.0);
    EXPECT_EQ(curvature(h, kInf).value, 0.0);
    // From the least normal double to the largest: never NaN, the bound
    // finite (or 0 with an infinite value), one sign change (these data are
    // overdispersed: S falls from +inf through its root, then rises towards
    // 0 from below as -A2/(2 theta^2) with A2 > 0).
    double root = 0;
    const ScoreFunctions f(h);
    for (double theta = 0x1p-1022; theta < 1.7e308; theta *= 3.7) {
        const BoundedValue s = score(h, theta), c = curvature(h, theta);
        EXPECT_EQ(bits(f.score(theta).value), bits(s.value)) << theta;
        EXPECT_EQ(bits(f.curvature(theta).value), bits(c.value)) << theta;
        EXPECT_FALSE(std::isnan(s.value) || std::isnan(s.error_bound)) << theta;
        EXPECT_FALSE(std::isnan(c.value) || std::isnan(c.error_bound)) << theta;
        EXPECT_TRUE(std::isfinite(s.error_bound) && std::isfinite(c.error_bound)) << theta;
        if (s.value > 0) {
            EXPECT_EQ(root, 0.0) << "S > 0 again at " << theta;
        } else if (root == 0) {
            root = theta;
        }
        if (std::isinf(s.value)) EXPECT_LT(theta, 1e-290);
        if (std::isinf(c.value)) EXPECT_LT(theta, 1e-150);
    }
    EXPECT_GT(root, 0.1);
    EXPECT_LT(root, 10.0);
    // All counts 0: S = S' = 0 exactly at every theta; and no observations.
    const CountHistogram zeros{{0}, {9}, {4, 0, 5}, {0, 0, 0}};
    const CountHistogram empty{};
    for (const double theta : {1e-300, 1e-5, 1.0, 12.0, 1e6, 1e300}) {
        for (const CountHistogram* z : {&zeros, &empty}) {
            EXPECT_EQ(score(*z, theta).value, 0.0);
            EXPECT_EQ(score(*z, theta).error_bound, 0.0);
            EXPECT_EQ(curvature(*z, theta).value, 0.0);
        }
    }
}

// Two counts' differences in one pass of packed operations: each lane the
// scalar function's bits, at theta from the least normal double to beyond
// the counts (with and without the recurrence's head, the series' lengths
// from 8 terms to 1), or refused where a count needs a branch the packed
// path does not take; at least one pair taken at every theta.
#if QUORVANE_HOST_PACKED
TEST(DigammaDifferences, PackedCountsHaveTheScalarBits) {
    const double thetas[] = {0x1p-1022, 1e-9, 0.37, 4.0, 31.5, 32.0, 40.0, 300.0, 7e4, 3e9};
    const std::int32_t counts[] = {33, 34, 47, 60, 61, 100, 999, 1000, 65537, 123456789, 2147483646, 2147483647};
    for (const double theta : thetas) {
        const ShiftedSeries s = shifted_series(theta);
        const ShiftedSeries digamma_only = shifted_series(theta, true, false);
        int taken = 0;
        for (const std::int32_t a : counts)
            for (const std::int32_t b : counts) {
                if (b < a) continue;
                SCOPED_TRACE(testing::Message() << theta << ": " << a << ", " << b);
                const PackedDouble n{static_cast<double>(a), static_cast<double>(b)};
                PackedDifferences two;
                PackedDouble value, error;
                const bool pair = digamma_and_trigamma(n, s, two);
                ASSERT_EQ(pair, digamma_difference(n, digamma_only, value, error));
                if (!pair) continue;
                ++taken;
                const std::int32_t lanes[2] = {a, b};
                for (int lane = 0; lane < 2; ++lane) {
                    const DifferencePair one = digamma_and_trigamma(lanes[lane], s);
                    EXPECT_EQ(bits(two.digamma[lane]), bits(one.digamma.value));
                    EXPECT_EQ(bits(two.digamma_error[lane]), bits(one.digamma.error_bound));
                    EXPECT_EQ(bits(two.trigamma[lane]), bits(one.trigamma.value));
                    EXPECT_EQ(bits(two.trigamma_error[lane]), bits(one.trigamma.error_bound));
                    const BoundedValue d = digamma_difference(lanes[lane], digamma_only);
                    EXPECT_EQ(bits(value[lane]), bits(d.value));
                    EXPECT_EQ(bits(error[lane]), bits(d.error_bound));
                }
            }
        EXPECT_GT(taken, 0) << theta;
    }
}
#endif

// The fused evaluation keeps its two sums as the lanes of one packed sum;
// the curvature alone is a scalar sum. On histograms of many distinct
// counts above 32 (even and odd numbers of them, quotients (v - r)/a on
// both sides of the packed path's 0.5, a count of 2^31 - 1) and theta from
// where the terms overflow to beyond the counts: the same bits.
TEST(ScoreAndCurvature, FusedEvaluationHasTheSeparateBits) {
    std::mt19937 rng(11);
    const double thetas[] = {1e-310, 1e-154, 1e-9, 0.37, 4.0, 31.5, 32.0, 40.0, 300.0, 7e4, 3e9, 1e200};
    for (int trial = 0; trial < 8; ++trial) {
        std::vector<std::int32_t> counts;
        std::vector<std::uint8_t> codes;
        const int n = 40 + trial;  // even and odd numbers of distinct counts
        const double spread = trial % 2 ? 60.0 : 1e6;
        for (int i = 0; i < n; ++i) {
            counts.push_back(33 + static_cast<std::int32_t>(std::uniform_real_distribution<double>(0, spread)(rng)));
            codes.push_back(static_cast<std::uint8_t>(i % 3));
        }
        counts.push_back(trial < 4 ? 2147483647 : 7);
        codes.push_back(0);
        const CountHistogram h = histogram_of(counts.data(), codes.data(), counts.size());
        const ScoreFunctions f(h);
        for (const double theta : thetas) {
            const ScoreAndCurvature both = f.both(theta);
            const BoundedValue s = f.score(theta), d = f.curvature(theta);
            EXPECT_EQ(bits(both.score.value), bits(s.value)) << trial << " " << theta;
            EXPECT_EQ(bits(both.score.error_bound), bits(s.error_bound)) << trial << " " << theta;
            EXPECT_EQ(bits(both.curvature.value), bits(d.value)) << trial << " " << theta;
            EXPECT_EQ(bits(both.curvature.error_bound), bits(d.error_bound)) << trial << " " << theta;
        }
    }
}

// What a ScoreFunctions sums only when first needed (the moments, the
// excess form's leading terms) leaves no trace in its answers: one object
// asked at thetas in a mixed order, across 12, half the least positive count
// and the largest count, answers as a new object does at each, and
// beyond_counts as the moments' plain comparison does.
TEST(ScoreAndCurvature, AnswersDoNotDependOnTheOrderOfQuestions) {
    const std::vector<std::vector<std::int32_t>> histograms = {
        {0, 0, 3, 40, 41, 50, 52, 60, 70, 90, 200, 1000},
        {500, 520, 610, 700, 701, 900, 1200, 1500, 2000, 3000, 5000, 9000, 20000},
        {2147483647, 2147000000, 2146000000, 2147483000, 2145000000, 2147483647},
    };
    const double thetas[] = {4e9, 300.0, 0.37, 1e5, 11.9, 12.0, 249.0, 251.0, 20.0, 1e-3, 5e3, 1.1e9, 12.5};
    for (const std::vector<std::int32_t>& counts : histograms) {
        std::vector<std::uint8_t> codes;
        for (std::size_t i = 0; i < counts.size(); ++i) codes.push_back(static_cast<std::uint8_t>(i % 3));
        const CountHistogram h = histogram_of(counts.data(), codes.data(), counts.size());
        double first = 0.0, second = 0.0;
        for (std::size_t i = 0; i < h.values.size(); ++i) {
            const double v = h.values[i], mv = static_cast<double>(h.multiplicities[i]) * v;
            first += mv;
            second += mv * v;
        }
        // Each kind of question of its own object, so that none fills in
        // what another needs before it asks.
        const ScoreFunctions evaluated(h), estimated(h), bounded(h), compared(h);
        for (const double theta : thetas) {
            SCOPED_TRACE(std::to_string(counts[0]) + " at " + std::to_string(theta));
            const ScoreFunctions fresh(h);
            const ScoreAndCurvature x = evaluated.both(theta), y = fresh.both(theta);
            EXPECT_EQ(bits(x.score.value), bits(y.score.value));
            EXPECT_EQ(bits(x.score.error_bound), bits(y.score.error_bound));
            EXPECT_EQ(bits(x.curvature.value), bits(y.curvature.value));
            EXPECT_EQ(bits(x.score.value), bits(score(h, theta).value));
            const ScoreAndCurvature e = estimated.estimate(theta), g = fresh.estimate(theta);
            EXPECT_EQ(bits(e.score.value), bits(g.score.value));
            EXPECT_EQ(bits(e.curvature.value), bits(g.curvature.value));
            EXPECT_EQ(bounded.certainly_positive(theta), fresh.certainly_positive(theta));
            const ScoreFunctions::ScoreBounds a = bounded.score_bounds(theta), b = fresh.score_bounds(theta);
            EXPECT_EQ(bits(a.lower), bits(b.lower));
            EXPECT_EQ(bits(a.upper), bits(b.upper));
            EXPECT_EQ(compared.beyond_counts(theta), theta * first >= second);
        }
    }
}

// The same observations, in any order, through either constructor, with the
// groups relabelled, and from several threads at once: the same bits.
TEST(ScoreAndCurvature, DependOnTheHistogramAlone) {
    std::mt19937 rng(5);
    std::vector<std::int32_t> counts;
    std::vector<std::uint8_t> codes;
    const std::int32_t pool[] = {0, 0, 0, 1, 2, 3, 5, 40, 41, 1000, 123456, 2147483647};
    for (int i = 0; i < 60; ++i) {
        counts.push_back(pool[rng() % 12]);
        codes.push_back(static_cast<std::uint8_t>(i % 3));
    }
    const CountHistogram reference = histogram_of(counts.data(), codes.data(), counts.size());
    const double thetas[] = {1e-7, 0.37, 11.5, 12.5, 3e3, 2e9, 6e15, 1e200};
    for (int trial = 0; trial < 6; ++trial) {
        std::vector<std::size_t> order(counts.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), rng);
        const std::uint8_t relabel[3][3] = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};
        CountHistogramBuilder builder;
        std::vector<std::int32_t> shuffled;
        std::vector<std::uint8_t> shuffled_codes;
        for (const std::size_t i : order) {
            const std::uint8_t group = relabel[trial % 3][codes[i]];
            builder.add(group, counts[i]);
            shuffled.push_back(counts[i]);
            shuffled_codes.push_back(group);
        }
        const CountHistogram built = builder.finish();
        const CountHistogram sorted = histogram_of(shuffled.data(), shuffled_codes.data(), shuffled.size());
        for (const double theta : thetas) {
            for (const CountHistogram* h : {&built, &sorted}) {
                EXPECT_EQ(bits(score(*h, theta).value), bits(score(reference, theta).value)) << theta;
                EXPECT_EQ(bits(score(*h, theta).error_bound), bits(score(reference, theta).error_bound));
                EXPECT_EQ(bits(curvature(*h, theta).value), bits(curvature(reference, theta).value)) << theta;
            }
        }
    }
    std::vector<std::uint64_t> seen(4 * 8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 8; ++i) seen[t * 8 + i] = bits(score(reference, thetas[i]).value);
        });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < 8; ++i)
        for (int t = 0; t < 4; ++t) EXPECT_EQ(seen[t * 8 + i], bits(score(reference, thetas[i]).value));
}

}  // namespace
}  // namespace quorvane::host
