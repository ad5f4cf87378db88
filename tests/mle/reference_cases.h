// The cases of mle_references.tsv (make_mle_references.py): each data set
// as pooled counts with group codes, and its 50-digit references rounded to
// double. Read by the accuracy test and by the bits probe.
#ifndef QUORVANE_TESTS_MLE_REFERENCE_CASES_H
#define QUORVANE_TESTS_MLE_REFERENCE_CASES_H

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tsv_table.h"

namespace quorvane::mle_test {

struct Reference {
    std::string name, source;
    std::vector<std::int32_t> counts;
    std::vector<std::uint8_t> codes;
    std::string outcome;
    double theta, se, loglik, lr, p, lower, upper, maximiser;
};

inline double number(const std::string& s) {
    if (s == "nan") return NAN;
    if (s == "inf") return INFINITY;
    return std::strtod(s.c_str(), nullptr);
}

// Empty where the file cannot be read.
inline std::vector<Reference> read_references(const char* path) {
    std::vector<Reference> out;
    for (const auto& f : test_support::read_table(path).rows) {
        Reference r;
        r.name = f[0];
        r.source = f[1];
        for (int g = 0; g < 3; ++g) {
            if (f[2 + g] == "-") continue;
            for (const std::string& item : test_support::split(f[2 + g], ',')) {
                const auto star = item.find('*');
                const auto value = static_cast<std::int32_t>(std::strtol(item.c_str(), nullptr, 10));
                const long times = star == std::string::npos ? 1 : std::strtol(item.c_str() + star + 1, nullptr, 10);
                for (long k = 0; k < times; ++k) {
                    r.counts.push_back(value);
                    r.codes.push_back(static_cast<std::uint8_t>(g));
                }
            }
        }
        r.outcome = f[5];
        r.theta = number(f[6]);
        r.se = number(f[7]);
        r.loglik = number(f[8]);
        r.lr = number(f[9]);
        r.p = number(f[10]);
        r.lower = number(f[11]);
        r.upper = number(f[12]);
        r.maximiser = number(f[13]);
        out.push_back(r);
    }
    return out;
}

}  // namespace quorvane::mle_test

#endif
