// The score S(theta) of erste_Abl_func: worked values, the special inputs the
// definition fixes exactly, and the digamma sum checked against an independent
// digamma computation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "natural_log.h"
#include "platform.h"
#include "quorvane.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Data {
    std::vector<int32_t> counts;
    double mu1, mu2, mu3;
    int32_t n1, n2, n3;
};

double score(const Data& d, double theta) {
    double s = -12345.0;
    erste_Abl_func(&s, d.counts.data(), theta, d.mu1, d.mu2, d.mu3, d.n1, d.n2, d.n3,
                   static_cast<int32_t>(d.counts.size()));
    return s;
}

uint64_t bits(double x) { return quorvane::to_bits(x); }

const Data kWorked{{0, 0, 0, 40, 0, 1, 0, 0, 30, 0, 0, 0}, 10, 0.25, 7.5, 4, 4, 4};

// The worked example: about 241 at 0.01, 19.6 at 0.05, -11.8 at 0.25. A wrong
// sign, term or grouping moves these by far more than the tolerance.
struct WorkedCase {
    double theta, expected, tolerance;
};
class WorkedExample : public ::testing::TestWithParam<WorkedCase> {};
TEST_P(WorkedExample, MatchesPublishedValue) {
    EXPECT_NEAR(score(kWorked, GetParam().theta), GetParam().expected, GetParam().tolerance);
}
INSTANTIATE_TEST_SUITE_P(Score, WorkedExample,
                         ::testing::Values(WorkedCase{0.01, 241, 0.5}, WorkedCase{0.05, 19.6, 0.05},
                                           WorkedCase{0.25, -11.8, 0.05}));

// With nothing to read, S is the three logarithmic terms alone, in their order.
TEST(Score, TotalZeroLeavesOnlyLogTerms) {
    const int32_t none[1] = {99};
    for (double theta : {0.01, 1.0, 123.5}) {
        double s = 0;
        erste_Abl_func(&s, none, theta, 2.0, 3.0, 0.5, 5, 6, 7, 0);
        using quorvane::natural_log;
        const double expected = ((5.0 * natural_log(theta / (theta + 2.0)) + 0.0) +
                                 6.0 * natural_log(theta / (theta + 3.0))) +
                                7.0 * natural_log(theta / (theta + 0.5));
        EXPECT_EQ(bits(s), bits(expected)) << theta;
        double negative_total = 0;
        erste_Abl_func(&negative_total, none, theta, 2.0, 3.0, 0.5, 5, 6, 7, -4);
        EXPECT_EQ(bits(negative_total), bits(expected)) << "total < 0 reads nothing";
    }
}

TEST(Score, MeanZeroContributesExactlyZero) {
    const Data with_zero_mean{{3, 1, 4}, 0.0, 0.0, 0.0, 1, 1, 1};
    const double theta = 0.7;
    double sum = 0.0;
    for (int y : {3, 1, 4})
        for (int j = 0; j < y; ++j) sum += 1.0 / (theta + j);
    EXPECT_EQ(bits(score(with_zero_mean, theta)), bits(sum));
}

TEST(Score, AllZeroCountsGiveNegativeScore) {
    const Data zeros{std::vector<int32_t>(9, 0), 1.0, 2.0, 3.0, 3, 3, 3};
    for (double theta : {1e-300, 1e-3, 1.0, 1e3, 1e12}) EXPECT_LT(score(zeros, theta), 0.0) << theta;
}

// Non-positive entries contribute exactly as zeros.
TEST(Score, NegativeCountsActAsZeros) {
    Data negative = kWorked;
    Data zero = kWorked;
    negative.counts[0] = -5;
    negative.counts[4] = std::numeric_limits<int32_t>::min();
    for (double theta : {0.01, 0.3, 40.0}) EXPECT_EQ(bits(score(negative, theta)), bits(score(zero, theta)));
}

// Which group's stretch a count sits in does not matter, and neither does the
// order of the entries, up to rounding: the sum is rounded term by term in
// array order, so a permutation may move the last bits (it must not move more).
TEST(Score, InvariantUnderReorderingOfCounts) {
    Data moved = kWorked;
    std::swap(moved.counts[3], moved.counts[8]);   // swap two entries
    std::swap(moved.counts[5], moved.counts[11]);  // move a count to another group's stretch
    for (double theta : {0.01, 0.05, 0.25, 7.0}) {
        const double expected = score(kWorked, theta);
        EXPECT_NEAR(score(moved, theta), expected, 1e-13 * std::fabs(expected)) << theta;
    }
}

// Non-finite inputs flow through as the arithmetic defines; nothing traps.
struct FlowCase {
    const char* name;
    Data data;
    double theta;
    double expected;  // NaN means "is NaN"
};
void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }
class NonFiniteFlow : public ::testing::TestWithParam<FlowCase> {};
TEST_P(NonFiniteFlow, GivesDefinedValue) {
    const FlowCase& c = GetParam();
    const double s = score(c.data, c.theta);
    if (std::isnan(c.expected)) {
        EXPECT_TRUE(std::isnan(s)) << s;
    } else {
        EXPECT_EQ(s, c.expected);
    }
}
INSTANTIATE_TEST_SUITE_P(
    Score, NonFiniteFlow,
    ::testing::Values(
        // theta = 0: +inf from 1/0 and -inf from log 0 together are NaN.
        FlowCase{"theta_zero_counts_and_means", {{1, 2}, 1.0, 1.0, 1.0, 1, 1, 0}, 0.0, kNaN},
        // theta = 0 with all means 0: log(0/0) is NaN.
        FlowCase{"theta_zero_means_zero", {{0, 0}, 0.0, 0.0, 0.0, 1, 1, 0}, 0.0, kNaN},
        // theta = 0, counts zero: only the log terms, N*(-inf).
        FlowCase{"theta_zero_counts_zero", {{0, 0}, 1.0, 2.0, 3.0, 1, 1, 1}, 0.0, -kInf},
        // theta/(theta + mu) < 0: a NaN logarithm.
        FlowCase{"negative_quotient", {{1}, -2.0, 0.0, 0.0, 1, 0, 0}, 1.0, kNaN},
        // As above but group 2 has size 0: its 0 * -inf turns -inf into NaN.
        FlowCase{"empty_group_infinite_log", {{0}, 1.0, 1.0, 0.0, 1, 0, 0}, 0.0, kNaN},
        FlowCase{"nan_theta", {{1}, 1.0, 1.0, 1.0, 1, 0, 0}, kNaN, kNaN},
        FlowCase{"nan_mean", {{1}, kNaN, 1.0, 1.0, 1, 0, 0}, 1.0, kNaN},
        // theta = -1: the j = 1 term of a count of 2 is 1/0 = +inf, while a
        // zero mean gives log(-1/-1) = 0.
        FlowCase{"theta_minus_one", {{2}, 0.0, 0.0, 0.0, 1, 0, 0}, -1.0, kInf},
        // Infinite theta: every term and log is 0 (log(inf/inf) is NaN though).
        FlowCase{"infinite_theta", {{3}, 1.0, 1.0, 1.0, 1, 0, 0}, kInf, kNaN}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// psi(x) in long double, independent of the term-by-term sum: the recurrence
// psi(x) = psi(x + 1) - 1/x up to x >= 30, then the asymptotic series
// psi(x) ~ ln x - 1/(2x) - sum B_2k / (2k x^2k).
long double digamma(long double x) {
    long double shift = 0.0L;
    while (x < 30.0L) {
        shift -= 1.0L / x;
        x += 1.0L;
    }
    const long double r = 1.0L / (x * x);
    const long double series =
        r * (1.0L / 12 - r * (1.0L / 120 - r * (1.0L / 252 - r * (1.0L / 240 - r * (1.0L / 132)))));
    return shift + std::log(x) - 0.5L / x - series;
}

// The score's count sum is sum over y of psi(y + theta) - psi(theta): recover
// it from S by removing the logarithmic terms (all sizes but one zero) and
// compare with the digamma difference computed above.
TEST(Score, DigammaSumMatchesIndependentDigamma) {
    const std::vector<int32_t> counts = {0, 1, 2, 3, 7, 15, 40, 120, 800};
    for (double theta : {0.003, 0.1, 1.0, 2.5, 37.0, 1e4}) {
        double s = 0;
        // mean 0 and size 1: the log term is exactly 0, so S = D.
        erste_Abl_func(&s, counts.data(), theta, 0.0, 0.0, 0.0, 1, 0, 0,
                       static_cast<int32_t>(counts.size()));
        long double expected = 0.0L;
        for (int32_t y : counts) expected += digamma(y + static_cast<long double>(theta)) - digamma(theta);
        EXPECT_NEAR(s, static_cast<double>(expected), 1e-11 * std::fabs(static_cast<double>(expected)))
            << "theta " << theta;
    }
}

}  // namespace
