// The maximum-likelihood fit against references computed at 50 digits and
// more with mpmath (make_mle_references.py writes mle_references.tsv): theta,
// the outcome, the standard error, the log-likelihood, the likelihood-ratio
// test and the profile interval, on generated hard cases and public count
// data sets. A fault in the bracket shows as a wrong outcome; a start value
// returned unconverged, or an absolute stop on a flat likelihood, as theta
// off by far more than 1e-10; a score whose sign is lost where theta >> y as
// a no-overdispersion turned estimate; a central-difference SE as an SE off
// by 1e-8; a clamped LR where the likelihood peaks beyond the search range
// as LR 0 against a positive reference.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <string>

#include "reference_cases.h"
#include "shape_estimate.h"

namespace {

using namespace quorvane::host;
using namespace quorvane::mle_test;

constexpr double kTolerance = 1e-10;

// Where the accurate score itself keeps less than 1e-10 of an interval
// end's position: counts within 700 of 2^31 - 1 (variance about the mean)
// make every order of the score's expansion in y/theta cancel, to about
// 1e-7 of its terms near theta = max(y), where the lower end lies. The
// reference there is exact; the tolerance is what the score allows.
// Six nearly Poisson counts from 2145000000 to 2147483647 put the
// likelihood's peak near 6.4e6, past the search range: there the
// log-likelihood is a sum of terms near y*log(y) = 4.6e10 that cancel to
// -90, so the terms' own rounding (2^-53 of 4.6e10 each) leaves about 1e-8
// of it, and the peak, where the score is as flat, is placed as well as the
// score's cancellation allows; LR and the ends inherit what is left (the
// lower end, a deviance integrated from that peak over panels placed by
// it, moves with the peak's last digits by up to about 1e-9 either way).
struct Allowance {
    const char* name;
    const char* quantity;
    double tolerance;
};
constexpr Allowance kScoreLimited[] = {
    {"counts_near_2e9_tight", "lower", 5e-8},
    {"counts_near_2e9_peak_past_search", "maximiser", 1e-8},
    {"counts_near_2e9_peak_past_search", "log-likelihood", 1e-8},
    {"counts_near_2e9_peak_past_search", "lr", 1e-9},
    {"counts_near_2e9_peak_past_search", "lower", 2e-9},
    {"counts_near_2e9_peak_past_search", "upper", 5e-9},
};

double tolerance_for(const std::string& name, const char* quantity) {
    for (const Allowance& a : kScoreLimited)
        if (name == a.name && std::string(quantity) == a.quantity) return a.tolerance;
    return kTolerance;
}

// The worst relative error of each quantity over the table, printed for the
// record: over the cases held to the common tolerance, and over all.
struct Worst {
    double error = 0;
    std::string name;
};

// got within kTolerance of want relative to want; NaN, infinities and 0 exactly;
// a reference below the least normal double (a p-value that underflows) by
// a result that is as small.
::testing::AssertionResult close(const char* what, double got, double want, double tolerance,
                                 const std::string& name, Worst& worst) {
    bool ok;
    if (std::isnan(want))
        ok = std::isnan(got);
    else if (std::isinf(want) || want == 0.0)
        ok = got == want;
    else if (std::fabs(want) < 1e-300)
        ok = std::fabs(got) < 1e-300;
    else {
        const double error = std::fabs(got - want) / std::fabs(want);
        ok = error <= tolerance;
        if (!(error <= worst.error)) worst = {error, name};
    }
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": got " << got << ", want " << want
                                         << " (relative error " << std::fabs(got - want) / std::fabs(want)
                                         << ")";
}

TEST(MaximumLikelihood, AgreesWithTheMpmathReferences) {
    const auto references = read_references(QUORVANE_MLE_REFERENCES);
    ASSERT_GT(references.size(), 30u);
    const ProfileLevel level = profile_level(0.95);
    const EstimateRequest request{EstimationMethod::mle, &level};
    const char* quantities[] = {"theta", "se", "maximiser", "log-likelihood", "lr", "p", "lower", "upper"};
    Worst worst[8], worst_common[8];
    for (const Reference& r : references) {
        SCOPED_TRACE(r.name + " (" + r.source + ")");
        // The MLE needs none of the library's functions.
        const ShapeEstimate e = estimate_shape(ShapeFunctions{}, r.counts.data(), r.codes.data(),
                                               r.counts.size(), request);
        EXPECT_EQ(e.fit.method, EstimationMethod::mle);
        EXPECT_STREQ(outcome_name(e.fit.outcome), r.outcome.c_str());
        const double got[] = {e.fit.theta, e.fit.se, e.fit.likelihood_maximiser, e.profile.log_likelihood,
                              e.profile.test.lr, e.profile.test.p_value, e.profile.interval.lower,
                              e.profile.interval.upper};
        const double want[] = {r.theta, r.se, r.maximiser, r.loglik, r.lr, r.p, r.lower, r.upper};
        for (int q = 0; q < 8; ++q) {
            double tolerance = tolerance_for(r.name, quantities[q]);
            // p = erfc(sqrt(LR/2))/2 falls like e^(-LR/2): it inherits LR/2
            // times LR's relative error.
            if (q == 5 && r.lr > 0) tolerance *= 1.0 + r.lr / 2.0;
            EXPECT_TRUE(close(quantities[q], got[q], want[q], tolerance, r.name, worst[q]));
            if (tolerance_for(r.name, quantities[q]) == kTolerance)
                close(quantities[q], got[q], want[q], tolerance, r.name, worst_common[q]);
        }
    }
    for (int q = 0; q < 8; ++q)
        std::cout << "worst relative error of " << quantities[q] << ": " << worst_common[q].error << " ("
                  << worst_common[q].name << "), " << worst[q].error << " with the score-limited cases ("
                  << worst[q].name << ")\n";
    std::cout << "over " << references.size() << " cases\n";
}

}  // namespace
