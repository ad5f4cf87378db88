// Placeholder: the plain sums, to be replaced by the accurate evaluation.
#include "score_and_curvature.h"

#include <limits>

#include "portable_math.h"

namespace quorvane::host {

BoundedValue score(const CountHistogram& h, double theta) noexcept {
    if (!(theta > 0)) return {std::numeric_limits<double>::quiet_NaN(), 0};
    double s = 0;
    for (std::size_t v = 0; v < h.values.size(); ++v) {
        double d = 0;
        for (std::int32_t j = 0; j < h.values[v]; ++j) d += 1.0 / (theta + j);
        s += static_cast<double>(h.multiplicities[v]) * d;
    }
    const GroupParameters g = parameters_of(h);
    for (int k = 0; k < 3; ++k)
        s += static_cast<double>(g.sizes[k]) * portable_log(theta / (theta + g.means[k]));
    return {s, 0};
}

BoundedValue curvature(const CountHistogram& h, double theta) noexcept {
    if (!(theta > 0)) return {std::numeric_limits<double>::quiet_NaN(), 0};
    double s = 0;
    for (std::size_t v = 0; v < h.values.size(); ++v) {
        double d = 0;
        for (std::int32_t j = 0; j < h.values[v]; ++j) d -= 1.0 / ((theta + j) * (theta + j));
        s += static_cast<double>(h.multiplicities[v]) * d;
    }
    const GroupParameters g = parameters_of(h);
    for (int k = 0; k < 3; ++k)
        s += static_cast<double>(g.sizes[k]) * g.means[k] / ((g.means[k] + theta) * theta);
    return {s, 0};
}

}  // namespace quorvane::host
