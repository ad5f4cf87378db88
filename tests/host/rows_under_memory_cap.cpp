// Matrix rows on 4096 threads in a process whose address space is capped
// (run under `ulimit -v` by CTest, as a cluster's scheduler caps a job):
// most of the threads cannot be started, and the rows must still come out,
// the same bits as on one thread, without std::terminate's abort; and a
// sparse matrix of 2147483647 empty rows, whose results cannot fit, must
// end with an error that says what the memory was for. Exits 0 when both
// hold.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "option_rules.h"
#include "out_of_memory.h"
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
    const std::vector<std::int32_t> col_start(columns + 1, 0);
    const SparseColumnCounts empty_rows{2147483647, columns, col_start.data(), nullptr, nullptr};
    try {
        estimate_rows(ShapeFunctions{}, empty_rows, groups, request, 4);
        std::fprintf(stderr, "2147483647 rows estimated in 400 MB\n");
        ++failures;
    } catch (const OutOfMemory& e) {
        if (std::string(e.what()) != "not enough memory to estimate 2147483647 rows of 9 columns") {
            std::fprintf(stderr, "message: %s\n", e.what());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
