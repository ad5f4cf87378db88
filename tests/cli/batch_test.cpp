// The threaded batch: the same bytes at every thread count and chunk size,
// each row the same as `estimate` on that row's long table, and the first
// bad row ends the output exactly before itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "batch_runner.h"
#include "shape_estimate.h"
#include "shape_fit.h"
#include "library_loader.h"
#include "long_table_reader.h"
#include "output_format.h"

namespace {

namespace host = quorvane::host;
using namespace quorvane::cli;

const LoadedLibrary& library() {
    static const LoadedLibrary lib = LoadedLibrary::open(QUORVANE_TEST_LIBRARY);
    return lib;
}

// Rows of 9 samples (groups a, b, c in interleaved columns): small and large
// counts, all-zero rows, rows with no overdispersion, from a fixed LCG; a
// comment line and a blank line that the line numbers must count.
std::string make_matrix(std::size_t rows) {
    std::string m = "id\ts1\ts2\ts3\ts4\ts5\ts6\ts7\ts8\ts9\n";
    std::uint64_t state = 12345;
    auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state >> 33);
    };
    for (std::size_t r = 0; r < rows; ++r) {
        if (r == 100) m += "# a comment line\n";
        if (r == 200) m += "\r\n";
        m += "f" + std::to_string(r);
        const std::uint32_t scale = (r % 5 == 0) ? 0 : (next() % 4 == 0 ? 2000 : 1 + next() % 40);
        for (int s = 0; s < 9; ++s) m += '\t' + std::to_string(scale ? next() % scale : 0);
        m += '\n';
    }
    return m;
}

const std::vector<std::string> kLabels = {"a", "b", "c", "a", "b", "c", "a", "b", "c"};

std::string run(const std::string& text, unsigned threads, std::size_t chunk,
                std::string* error = nullptr,
                host::EstimationMethod method = host::EstimationMethod::mle) {
    std::size_t at = 0;
    LineSource src([&](char* buf, std::size_t n) {
        const std::size_t k = std::min(n, text.size() - at);
        text.copy(buf, k, at);
        at += k;
        return k;
    }, 4096);
    const MatrixHeader header = read_matrix_header(src, "m.tsv");
    const SampleGroups groups = groups_from_labels(header, kLabels);
    std::string out;
    BatchOptions options;
    options.threads = threads;
    options.chunk_rows = chunk;
    options.method = method;
    try {
        run_batch(src, "m.tsv", header, groups, library().functions(),
                  [&](std::string_view piece) { out += piece; }, options);
        if (error) error->clear();
    } catch (const InputError& e) {
        if (!error) throw;
        *error = e.what();
    }
    return out;
}

TEST(Batch, SameBytesAtEveryThreadCountAndChunkSize) {
    const std::string matrix = make_matrix(400);
    const std::string reference = run(matrix, 1, 1);
    ASSERT_EQ(std::count(reference.begin(), reference.end(), '\n'), 401);
    for (unsigned threads : {2u, 8u})
        for (std::size_t chunk : {0u, 1u, 7u, 1000u})
            EXPECT_EQ(run(matrix, threads, chunk), reference)
                << threads << " threads, chunks of " << chunk << " rows (0: by their cost)";
}

// By either method: the library's from every count, the MLE from the
// long table's histogram, as `quorvane estimate` reads it.
TEST(Batch, EachRowEqualsTheEstimateOfItsLongTable) {
    const std::string matrix = make_matrix(60);
    const CountMatrix m = parse_count_matrix(matrix, "m.tsv");
    for (const host::EstimationMethod method : {host::EstimationMethod::mle, host::EstimationMethod::library}) {
        const std::string out = run(matrix, 4, 50, nullptr, method);
        std::string expected(batch_header());
        int seen_outcomes[5] = {};
        for (const MatrixRow& row : m.rows) {
            std::string table = "group\tcount\n";
            for (std::size_t i = 0; i < row.counts.size(); ++i)
                table += kLabels[i] + '\t' + std::to_string(row.counts[i]) + '\n';
            host::ShapeFit fit;
            if (method == host::EstimationMethod::library) {
                const LongTable t = parse_long_table(table, "row");
                fit = fit_shape(library().functions(), t.counts.data(),
                                host::group_parameters(t.sizes, t.sums));
            } else {
                LineSource lines = lines_of_text(table, "row");
                fit = estimate_shape(read_long_table_histogram(lines, "row").histogram, {}).fit;
            }
            ++seen_outcomes[static_cast<int>(fit.outcome)];
            append_batch_row(expected, row.id, fit);
        }
        EXPECT_EQ(out, expected) << host::method_name(method);
        // The fixture reaches the common outcomes: estimates, no
        // overdispersion, and no information for the all-zero rows.
        EXPECT_GT(seen_outcomes[static_cast<int>(host::Outcome::estimate)], 0);
        EXPECT_GT(seen_outcomes[static_cast<int>(host::Outcome::no_overdispersion)], 0);
        EXPECT_GT(seen_outcomes[static_cast<int>(host::Outcome::no_information)], 0);
    }
}

TEST(Batch, FirstBadRowEndsTheOutputJustBeforeIt) {
    std::string matrix = make_matrix(300);
    const std::string good = run(matrix, 1, 4096);
    // Break row f250 (line 254, after the header, 250 rows, a comment and a
    // blank line): a fraction in its fourth sample.
    const std::size_t at = matrix.find("\nf250\t") + 1;
    std::size_t field = at;
    for (int i = 0; i < 4; ++i) field = matrix.find('\t', field) + 1;
    matrix.insert(matrix.find('\t', field), ".5");
    for (unsigned threads : {1u, 8u}) {
        std::string error;
        const std::string out = run(matrix, threads, 3, &error);
        EXPECT_EQ(out, good.substr(0, good.find("\nf250\t") + 1)) << threads << " threads";
        EXPECT_NE(error.find("m.tsv:254:"), std::string::npos) << error;
        EXPECT_NE(error.find("row 'f250': expected a whole number from 0 to 2147483647, found "),
                  std::string::npos)
            << error;
    }
}

}  // namespace
