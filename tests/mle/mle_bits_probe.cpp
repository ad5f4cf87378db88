// The maximum-likelihood fit's results on every case of mle_references.tsv
// as 64-bit patterns, one line per case: what the 32-bit Windows build must
// reproduce bit for bit under Wine (the fit, like the library, uses nothing
// from libm but sqrt).
//
//   mle_bits_probe REFERENCES              print the lines
//   mle_bits_probe REFERENCES EXPECTED     compare with EXPECTED; exit 1 and
//                                          name each case that differs
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform.h"
#include "reference_cases.h"
#include "shape_estimate.h"

namespace {

using namespace quorvane::host;

std::string hex_bits(double x) {
    std::uint64_t b = quorvane::to_bits(x);
    char text[17];
    for (int i = 15; i >= 0; --i, b >>= 4) text[i] = "0123456789abcdef"[b & 15];
    text[16] = 0;
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: mle_bits_probe REFERENCES [EXPECTED]\n");
        return 2;
    }
    const auto cases = quorvane::mle_test::read_references(argv[1]);
    if (cases.empty()) {
        std::fprintf(stderr, "mle_bits_probe: no cases in %s\n", argv[1]);
        return 2;
    }
    const ProfileLevel level = profile_level(0.95);
    std::vector<std::string> lines;
    for (const auto& c : cases) {
        const ShapeEstimate e = estimate_shape(ShapeFunctions{}, c.counts.data(), c.codes.data(),
                                               c.counts.size(), {EstimationMethod::mle, &level});
        std::string line = c.name + " " + outcome_name(e.fit.outcome);
        for (double x : {e.fit.theta, e.fit.dispersion, e.fit.se, e.fit.likelihood_maximiser,
                         e.profile.log_likelihood, e.profile.poisson_log_likelihood, e.profile.test.lr,
                         e.profile.test.p_value, e.profile.interval.lower, e.profile.interval.upper})
            line += " " + hex_bits(x);
        lines.push_back(line);
    }
    if (argc == 2) {
        for (const std::string& line : lines) std::printf("%s\n", line.c_str());
        return 0;
    }
    std::ifstream expected(argv[2]);
    if (!expected) {
        std::fprintf(stderr, "mle_bits_probe: cannot read %s\n", argv[2]);
        return 2;
    }
    std::string want;
    std::size_t differing = 0, i = 0;
    for (; std::getline(expected, want); ++i) {
        if (!want.empty() && want.back() == '\r') want.pop_back();
        if (i >= lines.size() || lines[i] != want) {
            ++differing;
            std::fprintf(stderr, "expected: %s\n     got: %s\n", want.c_str(),
                         i < lines.size() ? lines[i].c_str() : "(no such case)");
        }
    }
    if (i != lines.size()) {
        std::fprintf(stderr, "mle_bits_probe: %zu cases, %zu expected lines\n", lines.size(), i);
        return 1;
    }
    if (differing) {
        std::fprintf(stderr,
                     "mle_bits_probe: %zu of %zu cases differ (if the change is meant to move them, "
                     "rewrite %s with `cmake --build BUILD --target mle_bits`)\n",
                     differing, lines.size(), argv[2]);
        return 1;
    }
    std::printf("%zu cases, the same bits\n", lines.size());
    return 0;
}
