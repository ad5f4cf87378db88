// Placeholder until the solver lands.
#include "maximum_likelihood.h"

#include <limits>

namespace quorvane::host {

ShapeFit fit_maximum_likelihood(const CountHistogram&) noexcept {
    ShapeFit fit;
    fit.theta = fit.dispersion = fit.se = std::numeric_limits<double>::quiet_NaN();
    fit.outcome = Outcome::no_estimate;
    fit.method = EstimationMethod::mle;
    return fit;
}

}  // namespace quorvane::host
