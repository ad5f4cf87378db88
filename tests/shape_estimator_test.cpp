// The estimate of newton_Shape: every way out of the start search, the Newton
// stopping rule, and the estimate being a root of the score on simulated data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform.h"
#include "quorvane.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Data {
    std::vector<int32_t> counts;
    double mu1, mu2, mu3;
    int32_t n1, n2, n3;
};

double estimate(const Data& d) {
    double result = -12345.0;
    newton_Shape(d.counts.data(), &d.mu1, &d.mu2, &d.mu3, &d.n1, &d.n2, &d.n3, &result);
    return result;
}

double score(const Data& d, double theta) {
    double s = 0.0;
    erste_Abl_func(&s, d.counts.data(), theta, d.mu1, d.mu2, d.mu3, d.n1, d.n2, d.n3,
                   d.n1 + d.n2 + d.n3);
    return s;
}

uint64_t bits(double x) { return quorvane::to_bits(x); }

std::vector<int32_t> concat(std::initializer_list<std::vector<int32_t>> parts) {
    std::vector<int32_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// One count of 200 and 199 zeros (mean 1); five 1s and five 0s (mean 0.5);
// an empty third group. S(0.01) < 0 < S(0.001): the downward search.
Data downward_data() {
    std::vector<int32_t> g1(200, 0);
    g1[0] = 200;
    return {concat({g1, {1, 1, 1, 1, 1, 0, 0, 0, 0, 0}}), 1.0, 0.5, 0.0, 200, 10, 0};
}

const Data kWorked{{0, 0, 0, 40, 0, 1, 0, 0, 30, 0, 0, 0}, 10, 0.25, 7.5, 4, 4, 4};

// Known answers: finite estimates from the published examples (about 0.0875,
// 1.82, 15.0 and 0.00556) and the +inf outcomes of data without a sign change.
struct KnownCase {
    const char* name;
    Data data;
    double expected;  // +inf exactly, or a value to within `tolerance`
    double tolerance;
};
void PrintTo(const KnownCase& c, std::ostream* os) { *os << c.name; }
class KnownAnswer : public ::testing::TestWithParam<KnownCase> {};
TEST_P(KnownAnswer, Estimate) {
    const KnownCase& c = GetParam();
    const double theta = estimate(c.data);
    if (std::isinf(c.expected)) {
        EXPECT_EQ(theta, c.expected);
    } else {
        EXPECT_NEAR(theta, c.expected, c.tolerance);
        EXPECT_LT(std::fabs(score(c.data, theta)), 1e-6) << "the estimate is a root";
    }
}
INSTANTIATE_TEST_SUITE_P(
    ShapeEstimator, KnownAnswer,
    ::testing::Values(
        KnownCase{"bracket_at_0_25", kWorked, 0.0875, 0.0005},
        KnownCase{"bracket_at_6_25", {{1, 5, 0, 2, 3, 3, 9, 0, 0, 4, 6, 2}, 2, 3.75, 3, 4, 4, 4}, 1.82, 0.005},
        KnownCase{"bracket_at_31_25",
                  {{3, 1, 4, 1, 5, 9, 2, 6, 5}, 8.0 / 3.0, 5, 13.0 / 3.0, 3, 3, 3}, 15.0, 0.05},
        KnownCase{"downward_search", downward_data(), 0.00556, 0.00002},
        KnownCase{"all_groups_empty", {{}, 1, 2, 3, 0, 0, 0}, kInf, 0},
        KnownCase{"zero_counts_zero_means", {{0, 0, 0, 0, 0, 0}, 0, 0, 0, 2, 2, 2}, kInf, 0},
        KnownCase{"equal_counts_no_overdispersion", {{2, 2, 2, 2, 2, 2}, 2, 2, 2, 2, 2, 2}, kInf, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Score negative at every positive double: the downward search runs out of
// doubles after 323 divisions and reports the boundary 0.0 (a +0.0, not -0.0
// or a denormal), instead of dividing for ever.
TEST(ShapeEstimator, DownwardSearchEndsAtBoundaryZero) {
    const Data all_zero{std::vector<int32_t>(12, 0), 1.5, 0.0, 2.0, 4, 4, 4};
    EXPECT_EQ(bits(estimate(all_zero)), bits(0.0));
    const Data one_group{std::vector<int32_t>(3, 0), 0.0, 7.0, 0.0, 0, 3, 0};
    EXPECT_EQ(bits(estimate(one_group)), bits(0.0));
}

// Finds mu1 with S(theta) in (0, 1e-7): S decreases in mu1 when N1 > 0.
double tune_mean_for_tiny_score(Data d, double theta, double lo, double hi) {
    for (int i = 0; i < 400 && lo < hi; ++i) {
        d.mu1 = lo + (hi - lo) / 2;
        if (d.mu1 == lo || d.mu1 == hi) break;
        (score(d, theta) > 0 ? lo : hi) = d.mu1;
    }
    return lo;
}

// |S| < 1e-6 already at the start value: that value itself is returned, with
// no Newton update, in both search directions.
TEST(ShapeEstimator, StartValueThatIsAlreadyARootIsReturnedExactly) {
    Data up = kWorked;
    up.mu1 = tune_mean_for_tiny_score(up, 0.05, 10.0, 1e5);
    ASSERT_GT(score(up, 0.05), 0.0);
    ASSERT_LT(score(up, 0.05), 1e-7);
    ASSERT_GT(score(up, 0.01), 0.0);
    ASSERT_LT(score(up, 0.25), 0.0);
    EXPECT_EQ(bits(estimate(up)), bits(0.05));

    Data down = downward_data();
    down.mu1 = tune_mean_for_tiny_score(down, 0.01 / 10, 0.5, 1e12);
    ASSERT_GE(score(down, 0.001), 0.0);
    ASSERT_LT(score(down, 0.001), 1e-7);
    ASSERT_LT(score(down, 0.01), 0.0);
    EXPECT_EQ(bits(estimate(down)), bits(0.01 / 10));
}

// A score of exactly 0 at a candidate is neither the negative side of a
// bracket nor the positive side for the next one. One count of 1 in a group
// of mean mu: S = log(theta/(theta + mu)) + 1/theta, exactly 0 at theta = 0.05
// for an mu near 0.05 (e^20 - 1); all later candidates are negative.
TEST(ShapeEstimator, ExactZeroScoreAtCandidateDoesNotBracket) {
    Data d{{1}, 0.05 * std::expm1(20.0), 0.0, 0.0, 1, 0, 0};
    bool found = false;
    for (int step = 0; step < 20000 && !found; ++step) {
        found = score(d, 0.05) == 0.0;
        if (!found) d.mu1 = std::nextafter(d.mu1, score(d, 0.05) > 0 ? kInf : 0.0);
    }
    ASSERT_TRUE(found) << "no mean gives an exact zero";
    ASSERT_GT(score(d, 0.01), 0.0);
    for (double c = 0.25; c < 1e6; c *= 5) ASSERT_LT(score(d, c), 0.0) << c;
    EXPECT_EQ(estimate(d), kInf);
}

// A bracket at the last candidate (S(97656.25) > 0 > S(488281.25)) starts
// Newton at 97656.25 and is not caught by the infinity rule. Equal counts of 2
// are under-dispersed (S ~ 6/theta^2 > 0); raising mu1 by 1.5e-5 adds about
// -2e-5/theta and moves the root to about 2e5. The score at the start is
// already below 1e-6, so the start value itself is the estimate.
TEST(ShapeEstimator, BracketAtLastCandidate) {
    const Data d{{2, 2, 2, 2, 2, 2}, 2.0 + 1.5e-5, 2, 2, 2, 2, 2};
    for (double c = 0.01; c < 97656.0; c *= 5) ASSERT_GT(score(d, c), 0.0) << c;
    ASSERT_GT(score(d, 97656.25), 0.0);
    ASSERT_LT(score(d, 488281.25), 0.0);
    EXPECT_EQ(bits(estimate(d)), bits(97656.25));
}

TEST(ShapeEstimator, InputsAreUnchanged) {
    Data d = kWorked;
    const Data before = d;
    estimate(d);
    EXPECT_EQ(d.counts, before.counts);
    EXPECT_EQ(bits(d.mu1), bits(before.mu1));
    EXPECT_EQ(bits(d.mu2), bits(before.mu2));
    EXPECT_EQ(bits(d.mu3), bits(before.mu3));
    EXPECT_EQ(d.n1, before.n1);
    EXPECT_EQ(d.n2, before.n2);
    EXPECT_EQ(d.n3, before.n3);
}

// total = N1 + N2 + N3 wraps in 32 bits: (2^31 - 1) + (2^31 - 1) + 3 = 1 mod
// 2^32, so exactly one count is read; what lies past it does not matter.
TEST(ShapeEstimator, TotalWrapsAroundIn32Bits) {
    const int32_t big = std::numeric_limits<int32_t>::max();
    Data a{{5, 0}, 1.0, 2.0, 3.0, big, big, 3};
    Data b = a;
    b.counts[1] = 1000;
    EXPECT_EQ(bits(estimate(a)), bits(estimate(b)));
}

// On data drawn from a gamma-Poisson (negative-binomial) model, with the
// group means taken from the data, the estimate is a root of the score: below
// 1e-6 in size there, and the score changes sign from + to - around it.
TEST(ShapeEstimator, EstimateOnSimulatedDataIsARoot) {
    std::mt19937_64 rng(20261222);
    for (int trial = 0; trial < 40; ++trial) {
        const double theta_true = std::pow(10.0, std::uniform_real_distribution<>(-1.0, 1.5)(rng));
        const double means[3] = {std::uniform_real_distribution<>(0.5, 5)(rng),
                                 std::uniform_real_distribution<>(2, 30)(rng),
                                 std::uniform_real_distribution<>(10, 200)(rng)};
        const int32_t n = 20 + trial;
        Data d{{}, 0, 0, 0, n, n, n};
        double sample_means[3];
        for (int k = 0; k < 3; ++k) {
            std::gamma_distribution<> rate(theta_true, means[k] / theta_true);
            int64_t sum = 0;
            for (int i = 0; i < n; ++i) {
                const auto y = static_cast<int32_t>(std::poisson_distribution<int64_t>(rate(rng))(rng));
                d.counts.push_back(y);
                sum += y;
            }
            sample_means[k] = static_cast<double>(sum) / n;
        }
        d.mu1 = sample_means[0];
        d.mu2 = sample_means[1];
        d.mu3 = sample_means[2];
        const double theta = estimate(d);
        if (std::isinf(theta)) continue;  // a sample may show no overdispersion
        ASSERT_TRUE(std::isfinite(theta) && theta > 0) << "trial " << trial << ": " << theta;
        EXPECT_LT(std::fabs(score(d, theta)), 1e-6) << "trial " << trial;
        EXPECT_GT(score(d, theta * (1 - 1e-4)), 0.0) << "trial " << trial;
        EXPECT_LT(score(d, theta * (1 + 1e-4)), 0.0) << "trial " << trial;
    }
}

}  // namespace
