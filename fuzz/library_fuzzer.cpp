// The library against the plain reference (plain_reference.h), bit for bit,
// on arbitrary counts, means, sizes and theta.
//
// Every input is decoded into one of two calls:
//  - a score evaluation, erste_Abl_func at a fuzzed theta and a fuzzed total;
//  - a whole estimate, newton_Shape, whose total is the 32-bit wrapped sum of
//    the sizes (including sizes near the 32-bit limits that wrap).
// The counts live at the very end of a heap buffer of exactly `total` entries,
// so AddressSanitizer reports any read past them. The results must have the
// same 64-bit pattern, except that any two NaNs count as equal, and the
// inputs must be unchanged afterwards.
//
// A call costs one division per unit of count and one step per observation,
// so both are capped: 2^20 units and 2^14 observations for a single score,
// 2^13 and 2^11 for an estimate (which can make ~1000 passes).
// That keeps an input to milliseconds, and a minute of fuzzing to thousands
// of inputs; counts up to 2^31 - 1 are left to the extreme-input tests. Within
// the cap the decoder favours what stresses an exact fast path for the
// sums: long runs of equal counts, single large counts, many observations,
// powers of two for theta (whose terms can fall exactly on a rounding tie).
// All-zero counts with positive means reach the downward search's 0.0 bound.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "plain_reference.h"
#include "platform.h"
#include "quorvane.h"

namespace {

constexpr std::int64_t kScoreUnits = std::int64_t{1} << 20;
constexpr std::int64_t kEstimateUnits = std::int64_t{1} << 13;
constexpr std::size_t kScoreObservations = 1 << 14;
constexpr std::size_t kEstimateObservations = 1 << 11;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double raw_double(FuzzedDataProvider& in) {
    return quorvane::from_bits(in.ConsumeIntegral<std::uint64_t>());
}

bool same(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Counts as runs of a value repeated; each run's value comes from a class, so
// a few bytes reach zeros, small and large counts, negatives and near-ties.
std::vector<std::int32_t> decode_counts(FuzzedDataProvider& in, std::int64_t units,
                                        std::size_t max_observations) {
    std::vector<std::int32_t> counts;
    const int runs = in.ConsumeIntegralInRange(0, 48);
    std::int32_t previous = 0;
    for (int r = 0; r < runs && counts.size() < max_observations; ++r) {
        const std::uint8_t kind = in.ConsumeIntegral<std::uint8_t>();
        std::int64_t y = 0;
        switch (kind % 8) {
            case 0: y = 0; break;
            case 1: y = in.ConsumeIntegralInRange(1, 16); break;
            case 2: y = in.ConsumeIntegralInRange(1, 1000); break;
            case 3: y = in.ConsumeIntegralInRange(1000, 1 << 20); break;
            case 4: y = units; break;  // as large as what is left allows
            case 5: y = in.ConsumeIntegralInRange<std::int32_t>(std::numeric_limits<std::int32_t>::min(), -1); break;
            case 6: y = static_cast<std::int64_t>(previous) + in.ConsumeIntegralInRange(-2, 2); break;
            default: y = in.ConsumeIntegral<std::int32_t>(); break;
        }
        std::size_t repeat = 1;
        switch ((kind >> 3) % 4) {
            case 0: repeat = 1; break;
            case 1: repeat = in.ConsumeIntegralInRange<std::size_t>(2, 16); break;
            case 2: repeat = in.ConsumeIntegralInRange<std::size_t>(16, 1024); break;
            default: repeat = in.ConsumeIntegralInRange<std::size_t>(1024, kScoreObservations); break;
        }
        repeat = std::min(repeat, max_observations - counts.size());
        if (y > 0) {
            const std::int64_t allowed = units / static_cast<std::int64_t>(repeat);
            if (allowed == 0) {
                y = 0;
            } else if (y > allowed) {
                y = (kind % 8 == 4) ? allowed : 1 + (y - 1) % allowed;
            }
            units -= y * static_cast<std::int64_t>(repeat);
        }
        y = std::max<std::int64_t>(y, std::numeric_limits<std::int32_t>::min());
        previous = static_cast<std::int32_t>(y);
        counts.insert(counts.end(), repeat, previous);
    }
    return counts;
}

// Sizes: a split of the observations into three stretches (the usual case),
// or arbitrary 32-bit sizes whose wrapped sum is still the number of
// observations, or arbitrary sizes whose wrapped sum is <= 0 (nothing read).
void decode_sizes(FuzzedDataProvider& in, std::int32_t m, std::int32_t size[3]) {
    const std::uint8_t mode = in.ConsumeIntegral<std::uint8_t>() % 4;
    if (mode <= 1) {
        size[0] = in.ConsumeIntegralInRange<std::int32_t>(0, m);
        size[1] = in.ConsumeIntegralInRange<std::int32_t>(0, m - size[0]);
        size[2] = m - size[0] - size[1];
        return;
    }
    size[0] = in.ConsumeIntegral<std::int32_t>();
    size[1] = in.ConsumeIntegral<std::int32_t>();
    // The third size makes the wrapped total m (mode 2) or -k, k in [0, 2^31].
    const std::uint32_t target =
        mode == 2 ? static_cast<std::uint32_t>(m)
                  : 0u - in.ConsumeIntegralInRange<std::uint32_t>(0, 0x80000000u);
    const std::uint32_t rest =
        target - static_cast<std::uint32_t>(size[0]) - static_cast<std::uint32_t>(size[1]);
    std::memcpy(&size[2], &rest, sizeof rest);
}

const double kSpecialMeans[] = {0.0, -0.0, 1.0, -1.0, 0.5, 1e-300, 1e300,
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::max(), kInf, -kInf, kNaN};

// Means: the groups' sample means (what a host passes, and where the
// estimate is most interesting), the same nudged by a few ulps, special
// values, or raw bit patterns.
void decode_means(FuzzedDataProvider& in, const std::vector<std::int32_t>& counts,
                  const std::int32_t size[3], double mu[3]) {
    const std::uint8_t mode = in.ConsumeIntegral<std::uint8_t>();
    std::size_t at = 0;
    for (int k = 0; k < 3; ++k) {
        std::int64_t sum = 0, n = 0;
        for (; n < size[k] && at < counts.size(); ++n, ++at) sum += counts[at];
        const double sample = n > 0 ? static_cast<double>(sum) / static_cast<double>(n) : 0.0;
        switch ((mode >> (2 * k)) % 4) {
            case 0: mu[k] = sample; break;
            case 1: {
                const int ulps = in.ConsumeIntegralInRange(-3, 3);
                mu[k] = sample;
                for (int u = 0; u < std::abs(ulps); ++u) mu[k] = std::nextafter(mu[k], ulps > 0 ? kInf : -kInf);
                break;
            }
            case 2: mu[k] = kSpecialMeans[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kSpecialMeans) - 1)]; break;
            default: mu[k] = raw_double(in); break;
        }
    }
}

// theta for a single score: the start search's own values, special values,
// powers of two, a log-uniform value or raw bits.
double decode_theta(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegral<std::uint8_t>() % 6) {
        case 0: {
            double c = 0.01;
            for (int k = in.ConsumeIntegralInRange(0, 12); k > 0; --k) c = c * 5.0;
            return c;
        }
        case 1: {
            double c = 0.01;
            for (int k = in.ConsumeIntegralInRange(0, 330); k > 0; --k) c = c / 10.0;
            return c;
        }
        case 2: {
            const double special[] = {0.0, -0.0, kInf, -kInf, kNaN, -1.0, -2.0, -2.5, -1e6,
                                      std::numeric_limits<double>::denorm_min(), std::ldexp(1.0, -1023),
                                      std::numeric_limits<double>::min(), std::numeric_limits<double>::max()};
            return special[in.ConsumeIntegralInRange<std::size_t>(0, std::size(special) - 1)];
        }
        case 3: return std::ldexp(1.0, in.ConsumeIntegralInRange(-1074, 1023));
        case 4: return std::pow(10.0, in.ConsumeFloatingPointInRange(-8.0, 8.0));
        default: return raw_double(in);
    }
}

[[noreturn]] void report(const char* what, double library, double reference) {
    std::fprintf(stderr, "%s: library %a, reference %a\n", what, library, reference);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool whole_estimate = in.ConsumeBool();
    std::vector<std::int32_t> counts =
        whole_estimate ? decode_counts(in, kEstimateUnits, kEstimateObservations)
                       : decode_counts(in, kScoreUnits, kScoreObservations);
    const auto m = static_cast<std::int32_t>(counts.size());

    plain_reference::Groups g{};
    decode_sizes(in, m, g.size);
    decode_means(in, counts, g.size, g.mu);

    std::int32_t total = plain_reference::wrapped_total(g);
    double theta = 0.0;
    if (!whole_estimate) {
        theta = decode_theta(in);
        if (in.ConsumeBool()) total = in.ConsumeIntegralInRange<std::int32_t>(std::numeric_limits<std::int32_t>::min(), m);
    }

    // Exactly max(total, 0) readable entries, ending where the allocation ends.
    const std::size_t readable = total > 0 ? static_cast<std::size_t>(total) : 0;
    std::unique_ptr<std::int32_t[]> buffer(new std::int32_t[readable]);
    std::copy(counts.begin(), counts.begin() + static_cast<std::ptrdiff_t>(readable), buffer.get());
    const plain_reference::Groups before = g;

    if (whole_estimate) {
        double library = -1.0;
        newton_Shape(buffer.get(), &g.mu[0], &g.mu[1], &g.mu[2], &g.size[0], &g.size[1], &g.size[2], &library);
        const double reference = plain_reference::estimate(buffer.get(), g);
        if (!same(library, reference)) report("newton_Shape", library, reference);
    } else {
        double library = -1.0;
        erste_Abl_func(&library, buffer.get(), theta, g.mu[0], g.mu[1], g.mu[2], g.size[0], g.size[1],
                       g.size[2], total);
        const double reference = plain_reference::score(buffer.get(), total, theta, g);
        if (!same(library, reference)) report("erste_Abl_func", library, reference);
    }
    if (std::memcmp(&before, &g, sizeof g) != 0 ||
        !std::equal(buffer.get(), buffer.get() + readable, counts.begin())) {
        std::fprintf(stderr, "the library wrote to its inputs\n");
        std::abort();
    }
    return 0;
}
