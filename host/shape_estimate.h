// One estimate as a front end asks for it: by either method, with or
// without the profile summary (interval, likelihood-ratio test), from the
// data the front end holds.
#ifndef QUORVANE_HOST_SHAPE_ESTIMATE_H
#define QUORVANE_HOST_SHAPE_ESTIMATE_H

#include <cstddef>
#include <cstdint>

#include "count_histogram.h"
#include "estimation_method.h"
#include "profile_likelihood.h"
#include "shape_fit.h"
#include "shape_functions.h"

namespace quorvane::host {

struct EstimateRequest {
    EstimationMethod method = EstimationMethod::mle;
    const ProfileLevel* level = nullptr;  // the profile summary at this level, or none
};

struct ShapeEstimate {
    ShapeFit fit;
    bool profiled = false;  // whether `profile` was computed (request.level given)
    ProfileSummary profile;
};

// From n checked counts with their group codes in {0, 1, 2}, pooled in
// input order. The library method calls f.estimate on the counts as they
// are (today's bits); the MLE reads them as a histogram and needs no f.
ShapeEstimate estimate_shape(const ShapeFunctions& f, const std::int32_t* counts,
                             const std::uint8_t* codes, std::size_t n,
                             const EstimateRequest& request);

// From a histogram alone: the MLE only (request.method must be mle), for a
// reader that never holds the observations.
ShapeEstimate estimate_shape(const CountHistogram& h, const EstimateRequest& request);

}  // namespace quorvane::host

#endif
