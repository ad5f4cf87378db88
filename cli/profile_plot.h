// `quorvane profile`: a picture of the profile likelihood of theta, as SVG.
//
// The profile deviance D(theta) = 2[l(theta_hat) - l(theta)] against theta
// on a log axis, the chi-square cut q as a dashed line, theta_hat and the
// interval's ends as vertical lines over a shaded band, the axes labelled
// and the data file and groups in the title. At the edges the picture says
// what is known and no more: an open end (0 or +inf) is an arrow along the
// cut running off the plot, labelled "-> 0" or "-> inf", never a line at a
// made-up bound; theta_hat = +inf is an arrow at the right edge.
//
// Written by hand (a few elements: paths, lines, text) as SVG 1.1 with no
// script, external reference or font beyond a generic family, so every
// renderer draws it alike. The range and the curve come from the host core
// (profile_plot_range, profile_curve), the same as R's and Python's plots.
#ifndef QUORVANE_CLI_PROFILE_PLOT_H
#define QUORVANE_CLI_PROFILE_PLOT_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "output_format.h"
#include "profile_likelihood.h"

namespace quorvane::cli {

// The profile deviance at `points` points over a range: profile_curve on
// the data the estimate was made from (the counts for the library's
// estimate, their histogram for the maximum-likelihood one).
using ProfileCurveMaker =
    std::function<std::vector<host::ProfilePoint>(const host::ProfileRange& range, std::size_t points)>;

// The SVG document for one estimate. `source` names the data in the title.
// Requires an interval (lower and upper not NaN): there is no profile to
// draw otherwise, and the caller says so instead.
std::string profile_svg(const std::string& source, const GroupReport& groups,
                        const host::ShapeFit& fit, const host::ProfileSummary& summary,
                        const ProfileCurveMaker& curve);

}  // namespace quorvane::cli

#endif
