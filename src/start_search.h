// The start search's upward candidates for theta: from 0.01, each the
// previous one times 5, eleven times (0.05, 0.25, ..., 488281.25), as
// repeated double products, not decimal literals. The estimator scans them
// for a sign change of the score; the host core's maximum-likelihood fit
// scans the same candidates, and where the estimator found none, the last
// candidate is where the likelihood is known still to rise.
#ifndef QUORVANE_SRC_START_SEARCH_H
#define QUORVANE_SRC_START_SEARCH_H

namespace quorvane::start_search {

constexpr double kFirstTheta = 0.01;
constexpr double kUpFactor = 5.0;
constexpr int kUpCandidates = 11;

// 0.01 * 5^11, as the estimator's scan computes it.
constexpr double kLastCandidate = [] {
    double candidate = kFirstTheta;
    for (int k = 0; k < kUpCandidates; ++k) candidate = candidate * kUpFactor;
    return candidate;
}();
static_assert(kLastCandidate == 488281.25, "the repeated products end at 488281.25");

}  // namespace quorvane::start_search

#endif  // QUORVANE_SRC_START_SEARCH_H
