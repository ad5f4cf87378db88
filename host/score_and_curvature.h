// The score S(theta) of the three-group negative-binomial likelihood, with
// each group's mean at its sample mean Y_k / N_k (exact, not rounded), and
// its derivative S'(theta), for the maximum-likelihood fit:
//
//   S(theta)  = sum_i [psi(y_i + theta) - psi(theta)] + sum_k N_k ln(theta / (theta + mu_k))
//   S'(theta) = sum_i [psi'(y_i + theta) - psi'(theta)] + sum_k N_k mu_k / (theta (theta + mu_k))
//
// evaluated accurately relative to their own size, for every theta > 0 and
// every count up to 2147483647, in time that grows with the number of
// distinct counts only. Nothing from libm but sqrt: the same bits on every
// platform.
#ifndef QUORVANE_HOST_SCORE_AND_CURVATURE_H
#define QUORVANE_HOST_SCORE_AND_CURVATURE_H

#include "bounded_value.h"  // BoundedValue: |value - exact| <= error_bound
#include "count_histogram.h"

namespace quorvane::host {

// S(theta) for theta > 0 (NaN for theta <= 0 or NaN; 0 at +inf). Where the
// exact value is beyond the largest double (theta below about
// observations / 1.8e308) the value is +inf with error_bound 0.
BoundedValue score(const CountHistogram& h, double theta) noexcept;

// S'(theta) for theta > 0 (NaN for theta <= 0 or NaN; 0 at +inf). -inf with
// error_bound 0 where the exact value is below -1.8e308 (theta below about
// 7e-155 with a positive count).
BoundedValue curvature(const CountHistogram& h, double theta) noexcept;

// What the two take from the histogram alone: the groups with observations
// ordered by (N_k, Y_k), their means Y_k/N_k rounded, sum m v and
// sum m v^2 in double (for the choice of form), and the exact leading
// coefficients of the large-theta expansion.
struct HistogramTerms {
    int groups = 0;
    std::int64_t sizes[3] = {};
    std::int64_t sums[3] = {};
    double means[3] = {};
    bool all_zero = true;
    double first_moment = 0, second_moment = 0;
    double residue = 0;  // sum m v - sum Y_k, 0 for a histogram whose sums are its values'
    BoundedValue a2;     // sum m v (v - 1) - sum Y_k^2 / N_k
};

struct ScoreAndCurvature {
    BoundedValue score, curvature;
};

// score and curvature of one histogram with those terms computed once, for a
// solver that evaluates them at many theta: the same bits as the functions
// above, for less work per call. Keeps a reference to the histogram, which
// must outlive it unchanged. The excess form's leading coefficients (a pass
// of 128-bit products) are computed when an evaluation first needs them, so
// an object is for one thread at a time.
class ScoreFunctions {
public:
    explicit ScoreFunctions(const CountHistogram& h) noexcept;
    BoundedValue score(double theta) const noexcept;
    BoundedValue curvature(double theta) const noexcept;
    // Both in one pass over the counts, which share their terms (each
    // count's quotients, its series argument, and for D its logarithm): the
    // same bits as the two apart, for about 0.7 times their cost (15 ns a
    // count above 32 against 12 and 9.7 ns, AMD EPYC Zen 3, at 565913d: two
    // counts at a time in packed operations, the two sums the lanes of one).
    ScoreAndCurvature both(double theta) const noexcept;
    // Their values without bounds (error_bound NaN), each count's terms as
    // `both` has them but summed plainly: within about (distinct counts) u
    // of the terms' magnitude of both's values, for less work (on counts
    // below theta's excess form; there, and where a sum overflows, both's
    // values). For a solver's step, never its result: 8.6 ns a count above
    // 32 against both's 15 (at 565913d).
    ScoreAndCurvature estimate(double theta) const noexcept;
    // Whether theta lies beyond the counts' size (their sum of squares over
    // their sum), from where the score falls like 1/theta^2: what a solver
    // may adapt its steps to. (The evaluation's own excess form starts there
    // too, but not below 12, for its accuracy's sake.)
    bool beyond_counts(double theta) const noexcept;
    // Bounds on S(theta), rounding included, for a search that needs only
    // the sign of S(theta): from chords (below) and from each bin's first
    // step (above) of D over bins of the counts above 32 (D is concave in
    // the count), about two series evaluations a bin (at most 100 bins) in
    // place of one a distinct count. Offered below the counts where the
    // histogram has many more distinct counts than bins; NaN elsewhere
    // (evaluate the score there).
    struct ScoreBounds {
        double lower, upper;
    };
    ScoreBounds score_bounds(double theta) const noexcept;
    // Whether S(theta) is certainly positive, from a lower bound that costs
    // a few divisions a distinct count (or a bin of them) and no series:
    // true only where that bound, rounding included, exceeds 2^-30 of the
    // magnitude of the score's terms, far above the error of the score as
    // evaluated, so that the score and score_bounds are positive there too.
    // Beyond the counts, from the leading term where the data are less
    // dispersed than Poisson's (false elsewhere there). For an upward search,
    // which needs the values of only its last positive and first negative
    // candidates.
    bool certainly_positive(double theta) const noexcept;

    // Counts v in [first, last] (distinct values of the histogram, last at
    // most 1.2 first), with sum m and sum m (v - first) rounded once each.
    struct CountBin {  // left uninitialised: only the bins in use are written and read
        std::int32_t first, last;
        double observations, excess;
    };
    static constexpr int kMostBins = 112;

private:
    bool excess_certainly_positive(double theta) const noexcept;
    struct GroupBound {
        double size[3] = {};
    };
    GroupBound group_bound(double theta) const noexcept;
    bool counts_certainly_outweigh(const GroupBound& groups, double sum, double magnitude, double error,
                                   double terms) const noexcept;

    // The positive counts in a few runs (first value, observations), for a
    // coarse bound tried first.
    struct CoarseBlock {
        std::int32_t first;
        double observations;
    };
    static constexpr int kCoarseBlocks = 4;
    CoarseBlock coarse_[kCoarseBlocks] = {};
    bool coarse_used_ = false;

    // The terms, with the moments and the leading coefficients filled in
    // where theta needs them.
    const HistogramTerms& terms_at(double theta) const noexcept;
    // Whether the excess form applies at theta, the moments filled in first
    // where the choice needs them.
    bool excess_at(double theta) const noexcept;
    void fill_moments_once() const noexcept;

    const CountHistogram& histogram_;
    mutable HistogramTerms terms_;
    mutable bool moments_filled_ = false;
    mutable bool leading_filled_ = false;
    // Half the least positive count: theta up to it lies below the moments'
    // ratio sum m v^2 / sum m v (at least that count) whatever the sums'
    // roundings, so there the ratio is not needed.
    double below_the_counts_ = 0.0;
    CountBin bins_[kMostBins];
    int bins_used_ = 0;  // 0: no bound offered
    int bins_filled_ = 0;  // the bins, where every count above 32 is in one; else 0
    std::size_t first_binned_ = 0;  // the first value above 32
};

}  // namespace quorvane::host

#endif
