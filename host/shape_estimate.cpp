/*
 * Fits first and then, if a level is given, profiles that finished fit; the overload on raw counts
 * hands maximum likelihood to the histogram overload.
 */
#include "shape_estimate.h"

#include "maximum_likelihood.h"

namespace quorvane::host {

ShapeEstimate estimate_shape(const ShapeFunctions& f, const std::int32_t* counts,
                             const std::uint8_t* codes, std::size_t n,
                             const EstimateRequest& request) {
    // The histogram overload also applies request.level, so this path returns complete, without
    // touching f.
    if (request.method == EstimationMethod::mle)
        return estimate_shape(histogram_of(counts, codes, n), request);
    ShapeEstimate e;
    const GroupParameters g = summarise_groups(counts, codes, n);
    e.fit = fit_shape(f, counts, g);
    if (request.level) {
        e.profile = profile_summary(counts, g, e.fit, *request.level);
        e.profiled = true;
    }
    return e;
}

ShapeEstimate estimate_shape(const CountHistogram& h, const EstimateRequest& request) {
    ShapeEstimate e;
    // request.method is not read here; the precondition of mle rests with the caller.
    e.fit = fit_maximum_likelihood(h);
    if (request.level) {
        e.profile = profile_summary(h, e.fit, *request.level);
        e.profiled = true;
    }
    return e;
}

}  // namespace quorvane::host
