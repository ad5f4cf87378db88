// The likelihood routines of the host core: the chi-square helpers, the
// log-likelihood against the library's score (its derivative), the profile
// interval and the test at every outcome, and the curve for the picture.
// Agreement with a 40-digit computation is check_profile_mpmath.py's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "chi_square.h"
#include "count_histogram.h"
#include "maximum_likelihood.h"
#include "profile_likelihood.h"
#include "shape_fit.h"
#include "usage_error.h"

namespace quorvane::host {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const ShapeFunctions kLibrary{&erste_Abl_func, &newton_Shape};

// Three groups of counts, pooled in group order, with their summary.
struct Data {
    std::vector<std::int32_t> counts;
    GroupParameters g;
};

Data make_data(const std::vector<std::vector<std::int32_t>>& groups) {
    Data d;
    std::array<std::int64_t, 3> sizes{}, sums{};
    for (int k = 0; k < 3; ++k)
        for (const std::int32_t y : groups[k]) {
            d.counts.push_back(y);
            ++sizes[k];
            sums[k] += y;
        }
    d.g = group_parameters(sizes, sums);
    return d;
}

// R's warpbreaks by tension, groups H, L, M (examples/warpbreaks.csv).
Data warpbreaks() {
    return make_data({{36, 21, 24, 18, 10, 43, 28, 15, 26, 20, 21, 24, 17, 13, 15, 15, 16, 28},
                      {26, 30, 54, 25, 70, 52, 51, 26, 67, 27, 14, 29, 19, 29, 31, 41, 20, 44},
                      {18, 21, 29, 17, 12, 18, 35, 30, 36, 42, 26, 19, 16, 39, 28, 21, 39, 29}});
}

// Levels and their quantiles from mpmath (2 erfinv(level)^2 at 40 digits, of
// the double nearest each level), each to within 8 ulps: both Newton
// branches and the extremes (the largest double below 1, a tiny level).
TEST(ChiSquare, QuantileAgreesWithHighPrecision) {
    struct Case {
        double level, quantile;
    };
    const Case cases[] = {
        {0.95, 3.8414588206941244691},   {0.99, 6.6348966010212135563},
        {0.9, 2.7055434540954149212},    {0.5, 0.45493642311957275194},
        {1e-10, 1.5707963267948967337e-20}, {0.999999, 23.928126976879469057},
        {1.0 - 0x1p-53, 68.76325221166841157},
    };
    for (const Case& c : cases) {
        const double q = chi_square_1_quantile(c.level);
        EXPECT_NEAR(q, c.quantile, 8 * std::numeric_limits<double>::epsilon() * c.quantile)
            << "level " << c.level;
        // The tail at the quantile gives back 1 - level.
        EXPECT_NEAR(chi_square_1_upper_tail(q), 1.0 - c.level, 1e-14 * (1.0 - c.level) + 1e-16)
            << "level " << c.level;
    }
    for (const double bad : {0.0, 1.0, -0.5, 2.0, std::nan("")})
        EXPECT_TRUE(std::isnan(chi_square_1_quantile(bad))) << bad;
    EXPECT_EQ(chi_square_1_upper_tail(0.0), 1.0);
    EXPECT_EQ(chi_square_1_upper_tail(kInf), 0.0);
    EXPECT_TRUE(std::isnan(chi_square_1_upper_tail(-1.0)));
}

TEST(ProfileLevel, RejectsLevelsOutsideTheOpenUnitInterval) {
    EXPECT_DOUBLE_EQ(profile_level(0.95).cut, chi_square_1_quantile(0.95));
    for (const double bad : {0.0, 1.0, -0.1, 1.5, kInf, std::nan("")}) {
        try {
            profile_level(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const UsageError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("level: expected a number between 0 and 1 (both excluded), found ", 0), 0u)
                << e.what();
        }
    }
    try {
        profile_level(1.5);
    } catch (const UsageError& e) {
        EXPECT_STREQ(e.what(), "level: expected a number between 0 and 1 (both excluded), found 1.5");
    }
}

// The log-likelihood's derivative is the library's score (at the group
// means), so the deviance's is -2 S: a central difference of D agrees with
// the library at every theta, on both sides of each switch between its
// evaluation paths (theta = 15, the pooled mean, v = 0.1), for small and for
// large counts. A sign or a term wrong in any path shows here. (D, not l:
// l's own terms are far larger than its changes over a small step.)
TEST(ProfileDeviance, SlopeIsMinusTwiceTheLibrarysScore) {
    const Data sets[] = {
        warpbreaks(),
        make_data({{0, 0, 0, 40}, {0, 1, 0, 0}, {30, 0, 0, 0}}),
        make_data({{104729, 129971, 154859}, {2, 99991, 7}, {3, 5, 61141}}),
        make_data({{1, 5, 0, 2}, {3, 3, 9, 0}, {0, 4, 6, 2}}),
    };
    for (const Data& d : sets) {
        const ShapeFit fit = fit_shape(kLibrary, d.counts.data(), d.g);
        ASSERT_EQ(fit.outcome, Outcome::estimate);
        for (const double theta : {0.003, 0.2, 1.0, 4.9, 14.9, 15.1, 40.0, 130.0, 2000.0, 3e4, 1e6}) {
            const double lo = theta * (1 - 1e-4), hi = theta * (1 + 1e-4);
            const double slope = (profile_deviance(d.counts.data(), d.g, fit, hi) -
                                  profile_deviance(d.counts.data(), d.g, fit, lo)) /
                                 (hi - lo);
            const double s = score_at(kLibrary, d.counts.data(), theta, d.g);
            EXPECT_NEAR(slope, -2 * s, 1e-6 * std::fabs(s) + 1e-10)
                << "theta " << theta << ", n " << d.counts.size();
        }
    }
}

TEST(LogLikelihood, LimitsAtZeroAndInfinity) {
    const Data d = warpbreaks();
    const double poisson = poisson_log_likelihood(d.counts.data(), d.g);
    EXPECT_EQ(log_likelihood(d.counts.data(), d.g, kInf), poisson);
    // l(theta) -> l(+inf) as theta grows: l - l(+inf) ~ [sum (y - mu)^2 - sum y]/(2 theta).
    EXPECT_NEAR(log_likelihood(d.counts.data(), d.g, 1e15), poisson, 1e-11);
    EXPECT_EQ(log_likelihood(d.counts.data(), d.g, 0.0), -kInf);
    EXPECT_TRUE(std::isnan(log_likelihood(d.counts.data(), d.g, -1.0)));
    EXPECT_TRUE(std::isnan(log_likelihood(d.counts.data(), d.g, std::nan(""))));
    // The Poisson log-likelihood of one count y at mean y: y ln y - y - ln y!.
    const Data one = make_data({{7}, {}, {}});
    EXPECT_NEAR(poisson_log_likelihood(one.counts.data(), one.g),
                7 * std::log(7.0) - 7 - std::log(5040.0), 1e-14);
    const Data zeros = make_data({{0, 0}, {0}, {0, 0}});
    EXPECT_EQ(log_likelihood(zeros.counts.data(), zeros.g, 3.0), 0.0);
}

// The deviance is the same function whichever form evaluates it: it has no
// step where the two forms meet (at the pooled mean, 28.1 here) nor where the
// per-count paths switch (15): across a gap of 2e-12 relative it moves by
// -2 S times the gap, give or take its own accuracy (a few ulps of its
// terms' sum, about 4000 here).
TEST(ProfileDeviance, ContinuousWhereItsFormsMeet) {
    const Data d = warpbreaks();
    const ShapeFit fit = fit_shape(kLibrary, d.counts.data(), d.g);
    double sum = 0;
    for (const std::int32_t y : d.counts) sum += y;
    const double pooled = sum / static_cast<double>(d.counts.size());
    for (const double at : {pooled, 15.0}) {
        const double lo = at * (1 - 1e-12), hi = at * (1 + 1e-12);
        const double jump = profile_deviance(d.counts.data(), d.g, fit, hi) -
                            profile_deviance(d.counts.data(), d.g, fit, lo);
        EXPECT_NEAR(jump, -2 * score_at(kLibrary, d.counts.data(), at, d.g) * (hi - lo), 5e-12) << at;
    }
    EXPECT_EQ(profile_deviance(d.counts.data(), d.g, fit, fit.theta), 0.0);
}

// The interval at every outcome: the ends are where the deviance meets the
// cut, an open side is 0 or +inf, no interval is NaN, and the test's LR and
// p follow the boundary mixture.
TEST(ProfileInterval, AtEveryOutcome) {
    const ProfileLevel level = profile_level(0.95);
    struct Case {
        const char* name;
        Data data;
        Outcome outcome;
        bool lower_finite, upper_finite;  // ends > 0 and < inf
        double at_cut = 1e-9;  // |D(end) - q|: the deviance's accuracy there
    };
    const Case cases[] = {
        {"warpbreaks", warpbreaks(), Outcome::estimate, true, true},
        {"theta ~ 0.0875", make_data({{0, 0, 0, 40}, {0, 1, 0, 0}, {30, 0, 0, 0}}), Outcome::estimate,
         true, true},
        // A finite estimate whose profile never rises to the cut: LR < q.
        {"theta ~ 15, upper end open", make_data({{3, 1, 4}, {1, 5, 9}, {2, 6, 5}}),
         Outcome::estimate, true, false},
        {"equal counts", make_data({{2, 2}, {2, 2}, {2, 2}}), Outcome::no_overdispersion, true,
         false},
        // Under-dispersed and large: the cut is crossed above the library's
        // last candidate, 488281.25. The terms of D, each about y^2/(2 theta)
        // = 4e6, cancel to about sum (y - mu)^2/(2 theta): D keeps 1e-9.
        {"large, under-dispersed",
         make_data({{1000000, 1000000, 1000001}, {2000000, 2000001, 2000000}, {3000000, 2999999}}),
         Outcome::no_overdispersion, true, false, 1e-8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t* y = c.data.counts.data();
        const ShapeFit fit = fit_shape(kLibrary, y, c.data.g);
        ASSERT_EQ(fit.outcome, c.outcome);
        const ProfileSummary s = profile_summary(y, c.data.g, fit, level);
        const ProfileInterval& i = s.interval;
        EXPECT_EQ(i.lower > 0 && i.lower < kInf, c.lower_finite);
        EXPECT_EQ(i.upper < kInf, c.upper_finite);
        for (const double end : {i.lower, i.upper}) {
            if (!(end > 0 && end < kInf)) continue;
            EXPECT_NEAR(profile_deviance(y, c.data.g, fit, end), level.cut, c.at_cut);
        }
        if (fit.outcome == Outcome::estimate) {
            EXPECT_LT(i.lower, fit.theta);
            EXPECT_GT(i.upper, fit.theta);
            EXPECT_EQ(s.test.lr > level.cut, c.upper_finite);
            EXPECT_NEAR(s.test.lr, 2 * (s.log_likelihood - s.poisson_log_likelihood), 1e-9);
            EXPECT_DOUBLE_EQ(s.test.p_value, 0.5 * std::erfc(std::sqrt(s.test.lr / 2)));
        } else {
            EXPECT_EQ(s.test.lr, 0.0);
            EXPECT_EQ(s.test.p_value, 1.0);
            EXPECT_EQ(s.log_likelihood, s.poisson_log_likelihood);
        }
        // The separate entry points give what the summary gives.
        const ProfileInterval alone = profile_interval(y, c.data.g, fit, level);
        EXPECT_EQ(alone.lower, i.lower);
        EXPECT_EQ(alone.upper, i.upper);
        const OverdispersionTest test = overdispersion_test(y, c.data.g, fit);
        EXPECT_EQ(test.lr, s.test.lr);
        EXPECT_EQ(test.p_value, s.test.p_value);
    }
}

TEST(ProfileInterval, NoIntervalWithoutAnEstimateOrInformation) {
    const ProfileLevel level = profile_level(0.95);
    // Every count 0: l is flat, nothing bounds theta; the test finds nothing.
    const Data zeros = make_data({{0, 0, 0}, {0, 0}, {0, 0, 0}});
    const ShapeFit flat = fit_shape(kLibrary, zeros.counts.data(), zeros.g);
    ASSERT_EQ(flat.outcome, Outcome::no_information);
    ProfileSummary s = profile_summary(zeros.counts.data(), zeros.g, flat, level);
    EXPECT_TRUE(std::isnan(s.interval.lower) && std::isnan(s.interval.upper));
    EXPECT_EQ(s.test.lr, 0.0);
    EXPECT_EQ(s.test.p_value, 1.0);

    // No estimate: nothing at all.
    const Data d = warpbreaks();
    ShapeFit lost = fit_shape(kLibrary, d.counts.data(), d.g);
    lost.theta = std::nan("");
    lost.outcome = Outcome::no_estimate;
    s = profile_summary(d.counts.data(), d.g, lost, level);
    EXPECT_TRUE(std::isnan(s.interval.lower) && std::isnan(s.interval.upper));
    EXPECT_TRUE(std::isnan(s.test.lr) && std::isnan(s.test.p_value));
    EXPECT_TRUE(std::isnan(s.log_likelihood));
    EXPECT_TRUE(std::isnan(profile_deviance(d.counts.data(), d.g, lost, 5.0)));
}

// theta_hat = 0. With a positive count l(0+) = -inf, so there is no
// interval; the library returns 0 where the score is negative at every
// theta, as for zero counts with positive means (l then rises to l(0+) = 0
// and the interval is [0, upper]).
TEST(ProfileInterval, AtTheBoundary) {
    const ProfileLevel level = profile_level(0.95);
    Data d = make_data({{0, 0}, {0, 0}, {0}});
    d.g.means = {0.5, 2.0, 1.0};
    const ShapeFit fit = fit_shape(kLibrary, d.counts.data(), d.g);
    ASSERT_EQ(fit.outcome, Outcome::boundary);
    const ProfileInterval i = profile_interval(d.counts.data(), d.g, fit, level);
    EXPECT_EQ(i.lower, 0.0);
    ASSERT_TRUE(i.upper > 0 && i.upper < kInf);
    EXPECT_NEAR(profile_deviance(d.counts.data(), d.g, fit, i.upper), level.cut, 1e-9);
    // D(theta) = -2 l(theta) = -2 sum_g N_g [theta ln(theta/(theta+mu)) + mu ln(mu/(theta+mu))].
    double l = 0;
    for (int k = 0; k < 3; ++k) {
        const double mu = d.g.means[k], t = i.upper;
        l += d.g.sizes[k] * (t * std::log(t / (t + mu)) + mu * std::log(mu / (t + mu)));
    }
    EXPECT_NEAR(profile_deviance(d.counts.data(), d.g, fit, i.upper), -2 * l, 1e-12);
    const OverdispersionTest test = overdispersion_test(d.counts.data(), d.g, fit);
    EXPECT_TRUE(std::isnan(test.lr) && std::isnan(test.p_value));

    const Data positive = warpbreaks();
    ShapeFit at_zero;
    at_zero.theta = 0.0;
    at_zero.outcome = Outcome::boundary;
    const ProfileInterval none = profile_interval(positive.counts.data(), positive.g, at_zero, level);
    EXPECT_TRUE(std::isnan(none.lower) && std::isnan(none.upper));
}

// A higher level gives a wider interval, nested around theta_hat.
TEST(ProfileInterval, WidensWithTheLevel) {
    const Data d = warpbreaks();
    const ShapeFit fit = fit_shape(kLibrary, d.counts.data(), d.g);
    double lower = fit.theta, upper = fit.theta;
    for (const double level : {0.1, 0.5, 0.9, 0.95, 0.99, 0.999999}) {
        const ProfileInterval i = profile_interval(d.counts.data(), d.g, fit, profile_level(level));
        EXPECT_LT(i.lower, lower) << level;
        EXPECT_GT(i.upper, upper) << level;
        lower = i.lower;
        upper = i.upper;
    }
}

TEST(ProfileCurve, SpansTheRangeAndIsLowestAtTheEstimate) {
    const Data d = warpbreaks();
    const ShapeFit fit = fit_shape(kLibrary, d.counts.data(), d.g);
    const ProfileInterval i = profile_interval(d.counts.data(), d.g, fit, profile_level(0.95));
    const ProfileRange range = profile_plot_range(fit, i);
    EXPECT_EQ(range.theta_min, i.lower / 2.5);
    EXPECT_EQ(range.theta_max, i.upper * 2.5);
    const std::vector<ProfilePoint> curve = profile_curve(d.counts.data(), d.g, fit, range, 101);
    ASSERT_EQ(curve.size(), 101u);
    EXPECT_EQ(curve.front().theta, range.theta_min);
    EXPECT_EQ(curve.back().theta, range.theta_max);
    // Falls to theta_hat, rises after it; never below 0.
    for (std::size_t k = 1; k < curve.size(); ++k) {
        EXPECT_GT(curve[k].theta, curve[k - 1].theta);
        EXPECT_GE(curve[k].deviance, -1e-12);
        if (curve[k].theta < fit.theta) {
            EXPECT_LT(curve[k].deviance, curve[k - 1].deviance);
        }
        if (curve[k - 1].theta > fit.theta) {
            EXPECT_GT(curve[k].deviance, curve[k - 1].deviance);
        }
    }
    EXPECT_TRUE(profile_curve(d.counts.data(), d.g, fit, range, 1).empty());
}

// Open sides get a margin beyond theta_hat or the finite end, never a
// made-up bound; no interval, no range.
TEST(ProfileCurve, RangeOnOpenSides) {
    ShapeFit fit;
    fit.theta = 15.0;
    fit.outcome = Outcome::estimate;
    ProfileRange r = profile_plot_range(fit, {2.0, kInf});
    EXPECT_EQ(r.theta_min, 2.0 / 2.5);
    EXPECT_EQ(r.theta_max, 1500.0);
    fit.theta = kInf;
    fit.outcome = Outcome::no_overdispersion;
    r = profile_plot_range(fit, {40.0, kInf});
    EXPECT_EQ(r.theta_min, 16.0);
    EXPECT_EQ(r.theta_max, 4000.0);
    fit.theta = 0.0;
    fit.outcome = Outcome::boundary;
    r = profile_plot_range(fit, {0.0, 3.0});
    EXPECT_EQ(r.theta_min, 0.03);
    EXPECT_EQ(r.theta_max, 7.5);
    r = profile_plot_range(fit, {std::nan(""), std::nan("")});
    EXPECT_TRUE(std::isnan(r.theta_min) && std::isnan(r.theta_max));
}

// The summary without the interval gives the log-likelihoods and the test
// of the full summary, bit for bit, at every outcome of the fit.
TEST(LikelihoodSummary, IsTheProfileSummaryWithoutItsInterval) {
    const std::vector<std::vector<std::int32_t>> rows = {
        {0, 0, 0, 40, 0, 1, 0, 0, 30, 0, 0, 0},           // estimate
        {1, 5, 0, 2, 3, 3, 9, 0, 0, 4, 6, 2},             // estimate
        {2, 2, 2, 2, 2, 2},                               // no-overdispersion
        {999189, 999813, 1000187, 999601, 999602, 1000398, 997825, 999491, 1000509},
        {0, 0, 0, 0, 0, 0},                               // no-information
    };
    const ProfileLevel level = profile_level(0.95);
    for (const std::vector<std::int32_t>& counts : rows) {
        std::vector<std::uint8_t> codes;
        for (std::size_t i = 0; i < counts.size(); ++i) codes.push_back(static_cast<std::uint8_t>(3 * i / counts.size()));
        const CountHistogram h = histogram_of(counts.data(), codes.data(), counts.size());
        const ShapeFit fit = fit_maximum_likelihood(h);
        const ProfileSummary full = profile_summary(h, fit, level), part = likelihood_summary(h, fit);
        SCOPED_TRACE(outcome_name(fit.outcome));
        for (const auto& [a, b] : {std::pair{full.log_likelihood, part.log_likelihood},
                                   std::pair{full.poisson_log_likelihood, part.poisson_log_likelihood},
                                   std::pair{full.test.lr, part.test.lr},
                                   std::pair{full.test.p_value, part.test.p_value}})
            EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << a << " " << b;
        EXPECT_TRUE(std::isnan(part.interval.lower) && std::isnan(part.interval.upper));
    }
}

}  // namespace
}  // namespace quorvane::host
