// Internal building blocks shared by the score and the shape estimator.
// Everything here has hidden visibility (the library builds with
// -fvisibility=hidden); only the two functions of quorvane.h are exported.
#ifndef QUORVANE_SRC_SCORE_TERMS_H
#define QUORVANE_SRC_SCORE_TERMS_H

#include <cstdint>

// Results are defined to the last bit by the order of the double operations;
// fast-math would reassociate them.
#if defined(__FAST_MATH__)
#error "Quorvane must not be compiled with -ffast-math or -Ofast"
#endif

namespace quorvane {

// The three groups as the library's two functions receive them (means and
// sizes, read once by the estimator): distinct from the host core's
// quorvane::host::GroupParameters, from which the host makes the call.
struct CallGroups {
    double mu1, mu2, mu3;
    std::int32_t size1, size2, size3;
    std::int32_t total;
};

// How a sum over counts is evaluated. Every method gives the same bits;
// automatic picks the cheapest for the counts and theta at hand, the others
// force one path (for the differential test and the benchmarks).
enum class SumMethod { automatic, plain, table, blockwise };

// D = sum over counts y of sum_{j=0}^{y-1} 1/(theta + j), rounded after every
// term, counts in array order and j ascending.
double digamma_difference_sum(const std::int32_t* counts, std::int32_t total,
                              double theta,
                              SumMethod method = SumMethod::automatic) noexcept;

// The count part of the curvature: starting from 0, subtract
// 1/((theta + j)*(theta + j)) for every unit of every count, in the same order.
double trigamma_difference_sum(const std::int32_t* counts, std::int32_t total,
                               double theta,
                               SumMethod method = SumMethod::automatic) noexcept;

// S(theta), the value erste_Abl_func stores.
double score(const std::int32_t* counts, double theta,
             const CallGroups& g) noexcept;

// S'(theta), the curvature used by a Newton step.
double curvature(const std::int32_t* counts, double theta,
                 const CallGroups& g) noexcept;

// size1 + size2 + size3 in 32-bit two's-complement arithmetic (wrapping),
// without signed overflow.
std::int32_t wrapping_total(std::int32_t a, std::int32_t b,
                            std::int32_t c) noexcept;

}  // namespace quorvane

#endif
