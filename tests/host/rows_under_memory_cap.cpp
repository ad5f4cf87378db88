// Matrix rows on 4096 threads in a process whose address space is capped
// (run under `ulimit -v` by CTest, as a cluster's scheduler caps a job):
// most of the threads cannot be started, and the rows must still come out,
// the same bits as on one thread, without std::terminate's abort. Exits 0
// when they do.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "option_rules.h"
#include "row_estimates.h"

using namespace quorvane::host;

int main() {
    const std::size_t rows = 6000, columns = 9;
    std::vector<double> values(rows * columns);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>((i * 7919) % 41);
    const std::vector<std::uint8_t> groups{0, 0, 0, 1, 1, 1, 2, 2, 2};
    const DenseCounts m{values.data(), ElementType::float64, rows, columns,
                        static_cast<std::ptrdiff_t>(columns), 1, false};
    const EstimateRequest request{EstimationMethod::mle, nullptr};
    const std::vector<ShapeEstimate> one = estimate_rows(ShapeFunctions{}, m, groups, request, 1);
    int failures = 0;
    for (const bool with_check : {false, true}) {
        const InterruptCheck never = [] { return false; };
        const std::vector<ShapeEstimate> many =
            estimate_rows(ShapeFunctions{}, m, groups, request, max_threads, {}, with_check ? never : InterruptCheck{});
        for (std::size_t i = 0; i < rows; ++i)
            if (std::memcmp(&many[i].fit.theta, &one[i].fit.theta, sizeof(double)) != 0 ||
                std::memcmp(&many[i].fit.se, &one[i].fit.se, sizeof(double)) != 0) {
                std::fprintf(stderr, "row %zu differs (check: %d)\n", i + 1, with_check);
                ++failures;
            }
    }
    return failures == 0 ? 0 : 1;
}
