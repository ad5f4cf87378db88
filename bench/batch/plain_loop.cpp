// The baseline for `quorvane batch`: a plain single-threaded loop of the
// library's estimator over the rows of a count matrix, the rows already in
// memory, nothing else timed (no standard error, no formatting, no I/O).
//
//   plain_loop MATRIX LABELS LIBRARY THETAS_OUT
//
// LABELS is the --groups list of the batch. Prints the seconds the loop took;
// writes each row's theta, one a line, as batch writes it, so the run script
// can check that both computed the same numbers.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "count_matrix_reader.h"
#include "group_summary.h"
#include "library_loader.h"
#include "output_format.h"
#include "sample_groups.h"

using namespace quorvane::host;
using namespace quorvane::cli;

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: plain_loop MATRIX LABELS LIBRARY THETAS_OUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const CountMatrix m = parse_count_matrix(text.str(), argv[1]);
    std::vector<std::string> labels;
    std::stringstream list(argv[2]);
    for (std::string item; std::getline(list, item, ',');) labels.push_back(item);
    const SampleGroups groups = groups_from_labels(m.header, labels);
    const LoadedLibrary lib = LoadedLibrary::open(argv[3]);

    std::vector<GroupParameters> parameters;
    parameters.reserve(m.rows.size());
    for (const MatrixRow& row : m.rows) {
        std::array<std::int64_t, 3> sums{};
        for (std::size_t i = 0; i < row.counts.size(); ++i)
            sums[groups.group_of_column[i]] += row.counts[i];
        parameters.push_back(
            group_parameters({groups.sizes[0], groups.sizes[1], groups.sizes[2]}, sums));
    }
    std::vector<double> theta(m.rows.size());

    const EstimatorFunction estimate = lib.functions().estimate;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t r = 0; r < m.rows.size(); ++r) {
        const GroupParameters& g = parameters[r];
        estimate(m.rows[r].counts.data(), &g.means[0], &g.means[1], &g.means[2], &g.sizes[0],
                 &g.sizes[1], &g.sizes[2], &theta[r]);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.4f\n", seconds);

    std::string out;
    for (const double t : theta) {
        append_number(out, classify_theta(t) == Outcome::no_estimate ? std::nan("") : t);
        out += '\n';
    }
    std::ofstream(argv[4], std::ios::binary) << out;
    return 0;
}
