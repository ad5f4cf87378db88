#include "group_summary.h"

#include <cmath>
#include <limits>

namespace quorvane::host {

Outcome classify_theta(double theta) noexcept {
    if (theta == std::numeric_limits<double>::infinity()) return Outcome::no_overdispersion;
    if (theta == 0.0) return Outcome::boundary;
    if (std::isfinite(theta) && theta > 0.0) return Outcome::estimate;
    return Outcome::no_estimate;
}

const char* outcome_name(Outcome outcome) noexcept {
    switch (outcome) {
        case Outcome::estimate: return "estimate";
        case Outcome::no_overdispersion: return "no-overdispersion";
        case Outcome::boundary: return "boundary";
        case Outcome::no_estimate: break;
    }
    return "no-estimate";
}

GroupParameters group_parameters(const std::array<std::int64_t, 3>& sizes,
                                 const std::array<std::int64_t, 3>& sums) noexcept {
    GroupParameters g;
    for (int k = 0; k < 3; ++k) {
        g.sizes[k] = static_cast<std::int32_t>(sizes[k]);
        g.means[k] = sizes[k] == 0 ? 0.0
                                   : static_cast<double>(sums[k]) / static_cast<double>(sizes[k]);
    }
    return g;
}

double score_at(const ShapeFunctions& f, const std::int32_t* counts, double theta,
                const GroupParameters& g) noexcept {
    double s = 0;
    // The readers cap the pooled size at 2147483647, so the total fits.
    const std::int32_t total = g.sizes[0] + g.sizes[1] + g.sizes[2];
    f.score(&s, counts, theta, g.means[0], g.means[1], g.means[2], g.sizes[0], g.sizes[1],
            g.sizes[2], total);
    return s;
}

double standard_error(const ShapeFunctions& f, const std::int32_t* counts, double theta,
                      const GroupParameters& g) noexcept {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (!(std::isfinite(theta) && theta > 0.0)) return nan;
    const double lo = theta - 1e-4 * theta;
    const double hi = theta + 1e-4 * theta;
    const double slope = (score_at(f, counts, hi, g) - score_at(f, counts, lo, g)) / (hi - lo);
    if (!(std::isfinite(slope) && slope < 0.0)) return nan;
    return 1.0 / std::sqrt(-slope);
}

ShapeFit fit_shape(const ShapeFunctions& f, const std::int32_t* counts,
                   const GroupParameters& g) noexcept {
    ShapeFit fit;
    f.estimate(counts, &g.means[0], &g.means[1], &g.means[2], &g.sizes[0], &g.sizes[1],
               &g.sizes[2], &fit.theta);
    fit.outcome = classify_theta(fit.theta);
    // A negative or infinite value from an iteration that left the score's
    // domain is not an estimate of anything; it is not passed on as one.
    if (fit.outcome == Outcome::no_estimate) fit.theta = std::numeric_limits<double>::quiet_NaN();
    fit.dispersion = 1.0 / fit.theta;
    fit.se = standard_error(f, counts, fit.theta, g);
    return fit;
}

}  // namespace quorvane::host
