// The three output formats: text for people, JSON for programs (one object),
// TSV for the batch (one row a feature).
//
// Every number is written in the shortest form that reads back as the same
// double (std::to_chars), so outputs can be compared and re-read exactly.
// Non-finite numbers are inf, -inf and nan in text and TSV, null in JSON
// (where the outcome carries their meaning).
#ifndef QUORVANE_CLI_OUTPUT_FORMAT_H
#define QUORVANE_CLI_OUTPUT_FORMAT_H

#include <array>
#include <string>
#include <string_view>

#include "profile_likelihood.h"
#include "shape_fit.h"

namespace quorvane::cli {

struct GroupReport {
    std::array<std::string, 3> names;
    host::GroupParameters parameters;
};

void append_number(std::string& out, double x);
std::string format_number(double x);

// Both name the method of the estimate (a line `method`, a field "method":
// "mle" or "library"). With `profile`, also the profile-likelihood interval and the test of
// overdispersion: in text the lines level, lower, upper, lr, p after the
// outcome; in JSON "log_likelihood", "poisson_log_likelihood",
// "interval": {"level", "lower", "upper"} (null where there is no interval;
// inside it, "upper": null is an open end, +inf) and "test": {"lr", "p"}
// (null where there is no test).
std::string estimate_as_text(const GroupReport& groups, const host::ShapeFit& fit,
                             const host::ProfileSummary* profile = nullptr);
std::string estimate_as_json(const GroupReport& groups, const host::ShapeFit& fit,
                             const host::ProfileSummary* profile = nullptr);
std::string score_as_text(const GroupReport& groups, double theta, double score);
std::string score_as_json(const GroupReport& groups, double theta, double score);

// "id\ttheta\tdispersion\tse\toutcome\n", with_interval adding the columns
// lower, upper, lr, p before the line end.
std::string_view batch_header(bool with_interval = false) noexcept;
// One TSV row: id, theta, dispersion, se, outcome (and with `profile`,
// lower, upper, lr, p).
void append_batch_row(std::string& out, std::string_view id, const host::ShapeFit& fit,
                      const host::ProfileSummary* profile = nullptr);

}  // namespace quorvane::cli

#endif
