// Writes the conformance corpus: inputs of every kind the two functions meet,
// with this build's results, as exact bit patterns (corpus_format.h). Another
// platform's build must reproduce every result bit for bit.
//
//   write_conformance_corpus <output file> [<rounds>]
//
// <rounds> (default 1) repeats the sampled data sets with fresh draws; more
// rounds make a larger corpus for measuring agreement, not for committing.
//
// The data sets: the worked examples and each way out of the start search
// (a bracket, the downward search, +inf from the upward scan, the 0.0 boundary,
// an exact start), then negative-binomial samples with small to large means and
// shapes, Poisson (under-dispersed) samples, empty groups, zeros, negative
// counts, means that are not the group means, and a wrapped group-size total.
// Each is estimated once, and its score is evaluated at fixed values of theta
// from 0 and the smallest subnormal to the largest double, infinity, negative
// values and NaN, at random values spread over twelve decades, at the estimate,
// and with fewer counts read than there are.
//
// The pseudo-random draws are seeded, so the file is the same on every run of
// one build; the results, not the draws, are what other platforms check.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "corpus_format.h"
#include "quorvane.h"

namespace {

struct Data {
    std::string description;
    std::vector<std::int32_t> counts;
    double mu1, mu2, mu3;
    std::int32_t size1, size2, size3;
};

std::vector<std::int32_t> concat(std::initializer_list<std::vector<std::int32_t>> parts) {
    std::vector<std::int32_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

double mean(const std::vector<std::int32_t>& v) {
    std::int64_t sum = 0;
    for (std::int32_t y : v) sum += y;
    return v.empty() ? 0.0 : static_cast<double>(sum) / static_cast<double>(v.size());
}

Data with_group_means(std::string description, const std::vector<std::int32_t>& g1,
                      const std::vector<std::int32_t>& g2, const std::vector<std::int32_t>& g3) {
    return {std::move(description), concat({g1, g2, g3}), mean(g1), mean(g2), mean(g3),
            static_cast<std::int32_t>(g1.size()), static_cast<std::int32_t>(g2.size()),
            static_cast<std::int32_t>(g3.size())};
}

std::vector<Data> fixed_data() {
    std::vector<std::int32_t> one_large(200, 0);
    one_large[0] = 200;
    return {
        {"worked example: bracket at 0.25, about 0.0875",
         {0, 0, 0, 40, 0, 1, 0, 0, 30, 0, 0, 0}, 10, 0.25, 7.5, 4, 4, 4},
        {"bracket at 6.25, about 1.82", {1, 5, 0, 2, 3, 3, 9, 0, 0, 4, 6, 2}, 2, 3.75, 3, 4, 4, 4},
        {"bracket at 31.25, about 15.0", {3, 1, 4, 1, 5, 9, 2, 6, 5}, 8.0 / 3, 5, 13.0 / 3, 3, 3, 3},
        {"downward search to 0.001, about 0.00556",
         concat({one_large, {1, 1, 1, 1, 1, 0, 0, 0, 0, 0}}), 1, 0.5, 0, 200, 10, 0},
        {"six counts of 2: positive score throughout, +inf", {2, 2, 2, 2, 2, 2}, 2, 2, 2, 2, 2, 2},
        {"all groups empty: score 0, +inf", {}, 0, 0, 0, 0, 0, 0},
        {"zero counts, zero means: score 0, +inf", std::vector<std::int32_t>(9, 0), 0, 0, 0, 3, 3, 3},
        {"zero counts, positive means: negative everywhere, 0.0 boundary",
         std::vector<std::int32_t>(9, 0), 0.5, 1, 2, 3, 3, 3},
        {"negative counts add nothing", {-3, 4, -1, 0, 7, -2147483647 - 1, 2, 9, 0}, 1.5, 2, 3, 3, 3, 3},
        {"means that are not the group means", {0, 0, 0, 40, 0, 1, 0, 0, 30, 0, 0, 0}, 11, 0.2, 6, 4, 4, 4},
        {"a negative mean: NaN logarithms below theta = 2", {3, 0, 5, 1, 2, 8}, -2, 1.5, 4, 2, 2, 2},
        {"sizes sum past 2^31: the wrapped total reads no count", {}, 0.5, 1, 0, 2147483647, 1, 0},
        {"one group holds every count", concat({{0, 12, 0, 1, 30, 0, 0, 2}, {}, {}}), 5.625, 0, 0, 8, 0, 0},
        {"single large count", {100000}, 100000, 0, 0, 1, 0, 0},
    };
}

// Draws a negative-binomial sample as a gamma-Poisson mixture with mean mu and
// shape theta; theta = inf draws Poisson counts (no overdispersion).
std::vector<std::int32_t> draw(std::mt19937_64& rng, int n, double mu, double theta) {
    std::vector<std::int32_t> v;
    for (int i = 0; i < n; ++i) {
        double rate = mu;
        if (std::isfinite(theta)) rate = std::gamma_distribution<double>(theta, mu / theta)(rng);
        v.push_back(rate > 0 ? std::poisson_distribution<std::int32_t>(rate)(rng) : 0);
    }
    return v;
}

std::vector<Data> sampled_data(std::mt19937_64& rng, int rounds) {
    const double kPoisson = std::numeric_limits<double>::infinity();
    const double scales[] = {0.05, 0.3, 1, 3, 10, 60, 400, 3000};
    const double shapes[] = {0.05, 0.4, 2, 10, 150, kPoisson};
    const int sizes[] = {0, 1, 2, 3, 5, 8, 15, 30, 60};
    const double spread[] = {0.25, 0.5, 1, 1, 2, 4};
    std::vector<Data> all;
    for (int round = 0; round < rounds; ++round)
    for (double scale : scales) {
        for (double shape : shapes) {
            // Small means with small shapes give mostly zeros; large ones long
            // counts: keep the cost of every data set modest.
            int n[3];
            for (int& k : n) k = sizes[std::uniform_int_distribution<int>(0, 8)(rng)];
            if (scale >= 400)
                for (int& k : n) k = std::min(k, 8);
            std::vector<std::int32_t> g[3];
            for (int k = 0; k < 3; ++k)
                g[k] = draw(rng, n[k], scale * spread[std::uniform_int_distribution<int>(0, 5)(rng)], shape);
            char description[96];
            if (std::isfinite(shape))
                std::snprintf(description, sizeof description,
                              "negative binomial, shape %g, mean scale %g, sizes %d %d %d", shape,
                              scale, n[0], n[1], n[2]);
            else
                std::snprintf(description, sizeof description,
                              "Poisson, mean scale %g, sizes %d %d %d", scale, n[0], n[1], n[2]);
            all.push_back(with_group_means(description, g[0], g[1], g[2]));
        }
    }
    return all;
}

double estimate(const Data& d) {
    double result = 0;
    newton_Shape(d.counts.data(), &d.mu1, &d.mu2, &d.mu3, &d.size1, &d.size2, &d.size3, &result);
    return result;
}

double score(const Data& d, double theta, std::int32_t total) {
    double s = 0;
    erste_Abl_func(&s, d.counts.data(), theta, d.mu1, d.mu2, d.mu3, d.size1, d.size2, d.size3,
                   total);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc == 3 ? std::atoi(argv[2]) : 1;
    if (argc < 2 || argc > 3 || rounds < 1) {
        std::fprintf(stderr, "usage: write_conformance_corpus <output file> [<rounds>]\n");
        return 2;
    }
    std::mt19937_64 rng(20261222);
    std::vector<Data> data = fixed_data();
    for (Data& d : sampled_data(rng, rounds)) data.push_back(std::move(d));

    const double kInf = std::numeric_limits<double>::infinity();
    const double fixed_theta[] = {0.0,
                                  std::numeric_limits<double>::denorm_min(),
                                  1e-300,
                                  1e-12,
                                  1e-6,
                                  0.01,
                                  0.1,
                                  1.0,
                                  1.5,
                                  1e6,
                                  1e12,
                                  1e300,
                                  std::numeric_limits<double>::max(),
                                  kInf,
                                  -0.5,
                                  -1.0,
                                  -kInf,
                                  std::numeric_limits<double>::quiet_NaN()};
    std::uniform_real_distribution<double> decade(-4.0, 8.0);

    std::string body;
    long cases = 0;
    auto add = [&](const std::string& line) {
        body += line;
        body += '\n';
        ++cases;
    };
    for (const Data& d : data) {
        body += "# " + d.description + "\n";
        body += "data " + corpus::hex(d.mu1) + " " + corpus::hex(d.mu2) + " " + corpus::hex(d.mu3) +
                " " + std::to_string(d.size1) + " " + std::to_string(d.size2) + " " +
                std::to_string(d.size3) + " " + std::to_string(d.counts.size());
        for (std::int32_t y : d.counts) body += " " + std::to_string(y);
        body += '\n';

        const double theta_hat = estimate(d);
        add("shape " + corpus::hex(theta_hat));

        const auto n = static_cast<std::int32_t>(d.counts.size());
        auto add_score = [&](double theta, std::int32_t total) {
            add("score " + corpus::hex(theta) + " " + std::to_string(total) + " " +
                corpus::hex(score(d, theta, total)));
        };
        for (double theta : fixed_theta) add_score(theta, n);
        for (int i = 0; i < 6; ++i) add_score(std::pow(10.0, decade(rng)), n);
        if (std::isfinite(theta_hat) && theta_hat > 0) {
            add_score(theta_hat, n);
            add_score(std::nextafter(theta_hat, kInf), n);
        }
        add_score(0.75, n / 2);
        add_score(0.75, 0);
    }

    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "# Quorvane conformance corpus: inputs and results as IEEE 754 bit patterns.\n"
                 "# Written by write_conformance_corpus; regenerate with\n"
                 "#   cmake --build build/default --target conformance_corpus\n"
                 "cases %ld\n%s",
                 cases, body.c_str());
    return std::fclose(out) == 0 ? 0 : 1;
}
