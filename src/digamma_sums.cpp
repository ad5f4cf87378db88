// The sums over counts behind the score and its derivative.
//
// For a count y, psi(y + theta) - psi(theta) = sum_{j=0}^{y-1} 1/(theta + j)
// and psi'(y + theta) - psi'(theta) = -sum_{j=0}^{y-1} 1/(theta + j)^2.
// No digamma or trigamma routine is used: the sums are formed term by term,
// one IEEE double rounding after each division and each addition, counts in
// array order and j ascending (j converted exactly to double). That order is
// what fixes the bits, so it is never reassociated or vectorised here.
//
// Special cases: counts <= 0 add nothing, total <= 0 reads nothing (sum 0);
// theta = 0 makes the j = 0 term +inf; theta = -j makes a term infinite;
// NaN theta gives NaN as soon as one term is added.
// Cost: one division (two operations more for the square) per unit of count.
#include "score_terms.h"

namespace quorvane {

double digamma_difference_sum(const std::int32_t* counts, std::int32_t total,
                              double theta) noexcept {
    double d = 0.0;
    for (std::int32_t i = 0; i < total; ++i) {
        const std::int32_t y = counts[i];
        for (std::int32_t j = 0; j < y; ++j) {
            d += 1.0 / (theta + static_cast<double>(j));
        }
    }
    return d;
}

double trigamma_difference_sum(const std::int32_t* counts, std::int32_t total,
                               double theta) noexcept {
    double g = 0.0;
    for (std::int32_t i = 0; i < total; ++i) {
        const std::int32_t y = counts[i];
        for (std::int32_t j = 0; j < y; ++j) {
            const double t = theta + static_cast<double>(j);
            g -= 1.0 / (t * t);
        }
    }
    return g;
}

}  // namespace quorvane
