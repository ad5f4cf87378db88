// The score of the three-group negative-binomial likelihood.
//
//   S(theta) = ((N1*L1 + D) + N2*L2) + N3*L3,  Lk = log(theta / (theta + muk))
//
// with D the digamma-difference sum over all counts (digamma_sums.cpp). This
// is dl/dtheta when each muk is the mean of group k's counts, so the terms
// (Nk*muk - Yk)/(muk + theta) vanish and are left out. Each Lk is one log of
// the quotient, not a difference of two logs, and the sizes are converted to
// double before the multiplication; the grouping above is the evaluation order.
// The logarithm is natural_log, correctly rounded and the same on every
// platform (natural_log.cpp says why the C library's log is not used).
//
// Special cases, none checked: theta = 0 gives +inf from D and -inf from every
// Lk with muk > 0 (so NaN when both occur); theta/(theta + muk) < 0 gives a NaN
// logarithm; Nk = 0 with a non-finite Lk gives 0*inf = NaN; muk = 0 gives
// Lk = log 1 = 0 for every finite theta != 0.
#include "quorvane.h"

#include "natural_log.h"
#include "score_terms.h"

namespace quorvane {

double score(const std::int32_t* counts, double theta,
             const CallGroups& g) noexcept {
    // The quotients first, so their divisions come before the sum's; the
    // logarithms then overlap the sum's divisions instead of waiting behind
    // them. natural_log_triple gives natural_log's bits for each, two of them
    // for about the cost of one. All are pure: the order changes no bit.
    const double q1 = theta / (theta + g.mu1);
    const double q2 = theta / (theta + g.mu2);
    const double q3 = theta / (theta + g.mu3);
    const double d = digamma_difference_sum(counts, g.total, theta);
    const LogTriple l = natural_log_triple(q1, q2, q3);
    return ((static_cast<double>(g.size1) * l.first + d) +
            static_cast<double>(g.size2) * l.second) +
           static_cast<double>(g.size3) * l.third;
}

}  // namespace quorvane

extern "C" void erste_Abl_func(double* out, const int32_t* counts, double theta,
                               double mu1, double mu2, double mu3,
                               int32_t size1, int32_t size2, int32_t size3,
                               int32_t total) noexcept {
    const quorvane::CallGroups g{mu1, mu2, mu3, size1, size2, size3, total};
    *out = quorvane::score(counts, theta, g);
}
