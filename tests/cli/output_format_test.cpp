// The output formats: numbers that read back as the same double, non-finite
// values by outcome, and names escaped in JSON.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "output_format.h"

namespace {

namespace host = quorvane::host;
using namespace quorvane::cli;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(OutputFormat, NumbersAreShortestRoundTrip) {
    const struct {
        double x;
        const char* text;
    } cases[] = {{0.1, "0.1"}, {10.0, "10"}, {1.0 / 3.0, "0.3333333333333333"},
                 {5e-324, "5e-324"}, {1e300, "1e+300"}, {kInf, "inf"}, {-kInf, "-inf"},
                 {kNaN, "nan"}, {-0.0, "-0"}};
    for (const auto& c : cases) EXPECT_EQ(format_number(c.x), c.text);
}

GroupReport report() {
    GroupReport r;
    r.names = {"with \"quotes\"", "back\\slash", "caf\xC3\xA9"};
    r.parameters.sizes = {2, 0, 1};
    r.parameters.means = {1.5, 0.0, 3.0};
    return r;
}

TEST(OutputFormat, JsonEscapesNamesAndWritesNonFiniteAsNull) {
    const host::ShapeFit boundary{0.0, kInf, kNaN, host::Outcome::boundary, host::EstimationMethod::mle};
    EXPECT_EQ(estimate_as_json(report(), boundary),
              "{\n"
              "  \"groups\": [\n"
              "    {\n      \"name\": \"with \\\"quotes\\\"\",\n      \"size\": 2,\n      \"mean\": 1.5\n    },\n"
              "    {\n      \"name\": \"back\\\\slash\",\n      \"size\": 0,\n      \"mean\": 0.0\n    },\n"
              "    {\n      \"name\": \"caf\xC3\xA9\",\n      \"size\": 1,\n      \"mean\": 3.0\n    }\n"
              "  ],\n"
              "  \"method\": \"mle\",\n"
              "  \"theta\": 0.0,\n  \"dispersion\": null,\n  \"se\": null,\n  \"outcome\": \"boundary\"\n}\n");

    // Bytes that are not UTF-8 do not make the output fail.
    GroupReport bad = report();
    bad.names[0] = "x\xFF";
    EXPECT_NE(estimate_as_json(bad, boundary).find("\"x\xEF\xBF\xBD\""), std::string::npos);
}

TEST(OutputFormat, BatchRowsAndTextNameTheOutcome) {
    std::string rows;
    append_batch_row(rows, "g1", {2.5, 0.4, 0.75, host::Outcome::estimate});
    append_batch_row(rows, "g2", {kInf, 0.0, kNaN, host::Outcome::no_overdispersion});
    append_batch_row(rows, "g3", {kNaN, kNaN, kNaN, host::Outcome::no_estimate});
    EXPECT_EQ(rows,
              "g1\t2.5\t0.4\t0.75\testimate\n"
              "g2\tinf\t0\tnan\tno-overdispersion\n"
              "g3\tnan\tnan\tnan\tno-estimate\n");

    const std::string text = estimate_as_text(report(), {kNaN, kNaN, kNaN, host::Outcome::no_estimate});
    EXPECT_NE(text.find("\noutcome     no estimate"), std::string::npos) << text;
    EXPECT_NE(text.find("\ntheta       nan\n"), std::string::npos) << text;
}

// No overdispersion is Poisson-like only while LR stays within the cut;
// beyond it (the likelihood peaks past the search) the words must not say
// the data look Poisson.
TEST(OutputFormat, NoOverdispersionIsCalledPoissonOnlyWithinTheCut) {
    const host::ShapeFit fit{kInf, 0.0, kNaN, host::Outcome::no_overdispersion};
    host::ProfileSummary profile;
    profile.level = host::ProfileLevel{0.95, 3.8414588206941223};
    profile.interval = {1.6e6, kInf};
    profile.test = {0.5, 0.24};
    EXPECT_NE(estimate_as_text(report(), fit, &profile).find("the data look Poisson"),
              std::string::npos);
    profile.interval = {1.6e6, 1.68e7};
    profile.test = {1962.9, 0.0};
    const std::string text = estimate_as_text(report(), fit, &profile);
    EXPECT_EQ(text.find("Poisson)"), std::string::npos) << text;
    EXPECT_NE(text.find("lr exceeds the cut: at this level the data rule out Poisson"),
              std::string::npos) << text;
}

}  // namespace
