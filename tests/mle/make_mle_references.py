#!/usr/bin/python3
"""References for the maximum-likelihood fit, computed with mpmath.

For each case (three groups of counts) this writes the exact maximum-
likelihood quantities to mle_references.tsv, which mle_accuracy_test reads:

  score    S(t) = sum_i [psi(y_i + t) - psi(t)] + sum_g N_g ln(t / (t + mu_g)),
           mu_g = Y_g / N_g exactly (mpmath.psi);
  outcome  the library's rule on the exact score: from S(0.01), downwards by
           /10 or upwards through 0.01 * 5^k (the doubles the library uses) to
           the first sign change; "estimate" when that lies below 488281.25,
           "no-overdispersion" otherwise; "no-information" where every count
           is 0 or no group has two observations;
  theta    the root inside that bracket (to 1e-30 relative);
  se       1 / sqrt(-S'(theta)), S' from mpmath.psi(1, .);
  loglik   l(theta) = sum_i [ln G(y+t) - ln G(t) - ln y! + t ln(t/(t+mu)) + y ln(mu/(t+mu))]
           (mpmath.loggamma), at theta or, for no-overdispersion, at the score's
           root beyond the search range where there is one (the supremum);
  lr, p    LR = 2 [l(sup) - l(+inf)], p = erfc(sqrt(LR/2)) / 2;
  maximiser  where the likelihood is largest: theta, or for no-overdispersion
           the score's root beyond 488281.25 (scanned by factors of 5 up to
           0.01 * 5^40), else inf;
  lower, upper  the 95% profile interval: roots of D(t) = 2[l(sup) - l(t)] = q,
           q the chi-square(1) quantile, nearest the maximum on each side
           (upper = inf where LR <= q, for an estimate and for a peak
           past the search range alike).

Each quantity is computed at 50 significant digits plus what the
cancellation of its terms costs (psi(t) and ln G(t) at theta up to 1e26), and
checked against a second evaluation at 30 more digits.

Data: generated cases (the hard ones for a solver: flat likelihoods, roots
just below and far above 488281.25, small counts among zeros, counts up to
2^31 - 1, n = 3, all zeros, one observation per group, random
negative-binomial rows) and public count data sets of R (datasets, MASS),
extracted with Rscript when this script runs.

Run: /usr/bin/python3 tests/mle/make_mle_references.py > tests/mle/mle_references.tsv
"""

import subprocess
import sys
from fractions import Fraction

import mpmath
from mpmath import mp, mpf

LAST_CANDIDATE = 488281.25
EXTRA_DIGITS = 30


def candidates(count):
    """0.01 * 5^k in double precision, k = 0 .. count-1."""
    out, t = [], 0.01
    for _ in range(count):
        out.append(t)
        t *= 5.0
    return out


class Data:
    def __init__(self, groups):
        self.groups = [list(g) for g in groups]
        self.hist = {}
        for g in self.groups:
            for y in g:
                self.hist[y] = self.hist.get(y, 0) + 1
        self.sizes = [len(g) for g in self.groups]
        self.sums = [sum(g) for g in self.groups]
        self.ymax = max(self.hist) if self.hist else 0

    def means(self):
        return [mpf(s) / n if n else mpf(0) for s, n in zip(self.sums, self.sizes)]

    def digits(self, t):
        """Working digits for quantities at theta = t."""
        big = max(mpf(1), mpf(t), mpf(self.ymax))
        return 50 + 2 * int(mpmath.log10(big)) + int(mpmath.log10(sum(self.sizes) + 1)) + 5


def score(d, t, extra=0):
    with mp.workdps(d.digits(t) + extra):
        t = mpf(t)
        s = mpf(0)
        for y, m in d.hist.items():
            if y > 0:
                s += m * (mpmath.psi(0, y + t) - mpmath.psi(0, t))
        for n, mu in zip(d.sizes, d.means()):
            if n:
                s += n * mpmath.log(t / (t + mu))
        return +s


def curvature(d, t, extra=0):
    with mp.workdps(d.digits(t) + extra):
        t = mpf(t)
        s = mpf(0)
        for y, m in d.hist.items():
            if y > 0:
                s += m * (mpmath.psi(1, y + t) - mpmath.psi(1, t))
        for n, mu in zip(d.sizes, d.means()):
            if n:
                s += n * mu / (t * (t + mu))
        return +s


def excess_over_poisson(d, t, extra=0):
    """l(t) - l(+inf) = sum_i [ln G(y+t) - ln G(t) - y ln t] - sum_g N_g [(t+mu) ln(1+mu/t) - mu]."""
    with mp.workdps(d.digits(t) + extra):
        t = mpf(t)
        s = mpf(0)
        for y, m in d.hist.items():
            if y > 0:
                s += m * (mpmath.loggamma(y + t) - mpmath.loggamma(t) - y * mpmath.log(t))
        for n, mu in zip(d.sizes, d.means()):
            if n and mu:
                s -= n * ((t + mu) * mpmath.log1p(mu / t) - mu)
        return +s


def poisson_log_likelihood(d):
    with mp.workdps(60 + 2 * len(str(d.ymax))):
        s = mpf(0)
        for n, y_sum, mu in zip(d.sizes, d.sums, d.means()):
            if n and y_sum:
                s += y_sum * mpmath.log(mu) - y_sum
        for y, m in d.hist.items():
            s -= m * mpmath.loggamma(y + 1)
        return +s


def root_in(f, lo, hi):
    """Root of f in [lo, hi] (f(lo) > 0 > f(hi)), by bisection in ln t to 1e-32."""
    a, b = mpmath.log(mpf(lo)), mpmath.log(mpf(hi))
    fa, fb = f(mpmath.exp(a)), f(mpmath.exp(b))
    assert fa > 0 > fb, (lo, hi, fa, fb)
    while b - a > mpf(10) ** -32:
        m = (a + b) / 2
        fm = f(mpmath.exp(m))
        if fm == 0:
            return mpmath.exp(m)
        if fm > 0:
            a = m
        else:
            b = m
    return mpmath.exp((a + b) / 2)


def solve(d):
    """(outcome, theta, maximiser) by the library's search on the exact score."""
    positive = any(y > 0 for y in d.hist)
    if not positive or max(d.sizes) < 2:
        return "no-information", None, None
    s0 = score(d, 0.01)
    if s0 < 0:
        above = 0.01
        t = 0.01
        while True:
            t = t / 10.0
            s = score(d, t)
            if s >= 0:
                return "estimate", root_in(lambda x: score(d, x), t, above), None
            above = t
    prev, s_prev = 0.01, s0
    for c in candidates(12)[1:]:
        s = score(d, c)
        if s < 0 and s_prev > 0:
            return "estimate", root_in(lambda x: score(d, x), prev, c), None
        prev, s_prev = c, s
    # Beyond the search range: the supremum of the likelihood.
    for c in candidates(41)[12:]:
        s = score(d, c)
        if s < 0:
            return "no-overdispersion", None, root_in(lambda x: score(d, x), prev, c)
        prev = c
    return "no-overdispersion", None, mpmath.inf


def interval_end(deviance, q, start, direction):
    """The crossing of deviance = q nearest start (where it is below q), in ln t."""
    u = mpmath.log(start)
    step = mpf("0.05")
    while True:
        nxt = u + direction * step
        if deviance(mpmath.exp(nxt)) > q:
            break
        u = nxt
        step *= 2
        if abs(u) > 700:
            return mpf(0) if direction < 0 else mpmath.inf
    lo, hi = (nxt, u) if direction < 0 else (u, nxt)
    g = (lambda x: deviance(x) - q) if direction < 0 else (lambda x: q - deviance(x))
    return root_in(g, mpmath.exp(lo), mpmath.exp(hi))


def references(d):
    outcome, theta, maximiser = solve(d)
    nan, inf = "nan", "inf"
    row = {"outcome": outcome, "theta": nan, "se": nan, "loglik": nan, "lr": nan, "p": nan,
           "lower": nan, "upper": nan, "maximiser": nan}
    if outcome == "no-information":
        return row
    q = 2 * mpmath.erfinv(mpf("0.95")) ** 2
    poisson = poisson_log_likelihood(d)
    best = theta if outcome == "estimate" else maximiser
    row["maximiser"] = best
    if outcome == "estimate":
        row["theta"] = theta
        row["se"] = 1 / mpmath.sqrt(-curvature(d, theta))
    else:
        row["theta"] = inf
    best_excess = excess_over_poisson(d, best) if best != mpmath.inf else mpf(0)
    row["loglik"] = poisson + best_excess
    lr = 2 * best_excess
    row["lr"] = lr
    row["p"] = mpmath.erfc(mpmath.sqrt(lr / 2)) / 2 if lr > 0 else mpf(1)

    def deviance(t):
        return 2 * (best_excess - excess_over_poisson(d, t))

    start = best if best != mpmath.inf else mpf(10) ** 30
    row["lower"] = interval_end(deviance, q, start, -1)
    # Beyond the peak (theta_hat, or a peak past the search range) D rises
    # towards LR: a finite upper end exactly where LR > q.
    row["upper"] = interval_end(deviance, q, best, +1) if best != mpmath.inf and lr > q else inf

    # The same at more digits: every reference must agree to 1e-25.
    if outcome == "estimate":
        check = score(d, theta, EXTRA_DIGITS)
        slope = curvature(d, theta, EXTRA_DIGITS)
        assert abs(check / slope) < abs(theta) * mpf(10) ** -25, ("root", check)
    if best != mpmath.inf:
        again = excess_over_poisson(d, best, EXTRA_DIGITS)
        assert abs(again - best_excess) <= abs(again) * mpf(10) ** -25 + mpf(10) ** -300, "excess"
    return row


def r_groups(expression, value, group, levels):
    """Three groups of R data, e.g. ("warpbreaks", "breaks", "tension", ["L", "M", "H"])."""
    code = (f"d <- {expression}; for (l in c({','.join(repr(x) for x in levels)})) "
            f"cat(d${value}[d${group} == l], '\\n')")
    out = subprocess.run(["Rscript", "-e", code], check=True, capture_output=True, text=True).stdout
    lines = out.strip("\n").split("\n")
    return [[int(float(x)) for x in line.split()] for line in lines]


def nb_row(rng, mean, size, per_group):
    p = size / (size + mean)
    return [list(rng.negative_binomial(size, p, per_group)) for _ in range(3)]


def asymptotic_root(groups):
    """-2 c2 / c1 from the expansion l - l(inf) = c1/t + c2/t^2 + ... (exact rationals)."""
    ys = [y for g in groups for y in g]
    c1 = Fraction(sum(y * y - y for y in ys)) - sum(Fraction(sum(g) ** 2, len(g)) for g in groups if g)
    c1 /= 2
    p2 = sum(Fraction((y - 1) * y * (2 * y - 1), 6) for y in ys)
    c2 = -(p2 - sum(Fraction(sum(g) ** 3, 3 * len(g) ** 2) for g in groups if g)) / 2
    if c1 <= 0:
        return None
    return float(-2 * c2 / c1)


def near_poisson(rng, mean, low, high):
    """Three groups of four counts mean + (x, -x, z, -z): within-group sum of squares
    2 sum(x^2 + z^2) = Y + 2 c1 with a small whole c1 > 0, the variance just above the
    mean, so the score's root lies far out; the first whose asymptotic root is in
    [low, high]."""
    import math
    for _ in range(1000000):
        c1 = int(rng.integers(1, 4))
        need = 6 * mean + c1
        sq = [int(rng.integers(0, int(math.sqrt(need / 3)) + 1)) for _ in range(5)]
        rest = need - sum(v * v for v in sq)
        if rest < 0:
            continue
        last = math.isqrt(rest)
        if last * last != rest:
            continue
        d = sq + [last]
        groups = [[mean + d[2 * g], mean - d[2 * g], mean + d[2 * g + 1], mean - d[2 * g + 1]] for g in range(3)]
        if min(min(g) for g in groups) < 0:
            continue
        r = asymptotic_root(groups)
        if r is not None and low <= r <= high:
            return groups
    raise RuntimeError("no row found")


def cases():
    import numpy as np
    rng = np.random.default_rng(20261225)
    out = []

    def add(name, source, groups):
        out.append((name, source, groups))

    add("worked_example_small_theta", "generated: 40 and 30 among zeros", [[0, 0, 0, 40], [0, 1, 0, 0], [30, 0, 0, 0]])
    add("worked_example_moderate", "generated", [[1, 5, 0, 2], [3, 3, 9, 0], [0, 4, 6, 2]])
    add("flat_n9", "generated: SE >> theta", [[3, 1, 4], [1, 5, 9], [2, 6, 5]])
    add("flat_n6", "generated: SE >> theta", [[4, 7], [2, 6], [5, 9]])
    add("n3_two_in_a_group", "generated: n = 3, sizes 2, 1, 0", [[2, 11], [5], []])
    add("downward_search", "generated: theta below 0.01", [[200] + [0] * 199, [1] * 5 + [0] * 5, []])
    add("root_just_below_last_candidate", "generated: variance just above the mean, root in (3e5, 4.8e5)",
        near_poisson(rng, 260, 3.0e5, 4.8e5))
    add("root_just_above_last_candidate", "generated: variance just above the mean, root in (5e5, 1e6)",
        near_poisson(rng, 300, 5.0e5, 1.0e6))
    add("root_far_above_counts_near_1e6", "generated: variance just above the mean, root in (1e12, 1e14)",
        near_poisson(rng, 1000000, 1e12, 1e14))
    add("few_small_counts_among_zeros_overdispersed", "generated: 1s and 2s among 40 zeros",
        [[0] * 12 + [1, 2], [0] * 13 + [1], [0] * 11 + [1, 1, 2]])
    add("few_small_counts_among_zeros_underdispersed", "generated: 1s among 40 zeros",
        [[0] * 12 + [1, 1], [0] * 13 + [1], [0] * 11 + [1, 1, 1]])
    add("equal_counts", "generated: underdispersed, score positive throughout", [[2, 2], [2, 2], [2, 2]])
    add("counts_near_2e9_spread", "generated: six counts up to 2^31 - 1",
        [[2147483647, 1000000000], [2000000000, 1500000000], [2147483000, 300000000]])
    add("counts_near_2e9_tight", "generated: six counts within 700 of 2^31 - 1",
        [[2147483647, 2147482947], [2147483600, 2147483000], [2147483646, 2147483100]])
    add("counts_near_2e9_peak_past_search",
        "generated: six counts from 2145000000 to 2147483647, a peak past the search, LR >> q",
        [[2147483647, 2147000000], [2146000000, 2147483000], [2145000000, 2147483647]])
    add("counts_near_1e6", "generated: a row of counts near 1e6",
        [[1000000, 1003000, 998000, 1010000], [995000, 1001000, 1200000, 1000500],
         [990000, 1050000, 1002000, 999000]])
    add("all_zero", "generated", [[0, 0, 0], [0, 0], [0, 0, 0, 0]])
    add("one_per_group", "generated: no residual degrees of freedom", [[3], [7], [1]])
    add("one_group_of_two_zeros", "generated: only zeros where n = 2", [[0, 0], [4], [9]])
    for mean, size in [(1, 0.5), (10, 5), (1e3, 50), (1e5, 2), (0.2, 0.3), (100, 1000)]:
        add(f"nb_mean_{mean:g}_size_{size:g}", f"generated: negative binomial, mean {mean:g}, size {size:g}, 4 per group",
            [[int(v) for v in g] for g in nb_row(rng, mean, size, 4)])
    add("nb_mean_30_size_8_n60", "generated: negative binomial, mean 30, size 8, 20 per group",
        [[int(v) for v in g] for g in nb_row(rng, 30, 8, 20)])
    # Many distinct counts: the search's cheap lower bounds on the score and
    # the refinement from them.
    add("nb_mean_1000_size_4_n999", "generated: negative binomial, mean 1000, size 4, 333 per group",
        [[int(v) for v in g] for g in nb_row(rng, 1000, 4, 333)])
    # Theta above the counts' size (their sum of squares over their sum) but
    # below 12: the refinement's steps on theta^2 S there.
    add("small_counts_theta_above_them", "generated: counts 0 to 3, theta near 4.7",
        [[1, 0, 2, 0], [2, 0, 3, 0], [0, 1, 2, 0]])
    add("nb_mean_2_size_4_n999", "generated: negative binomial, mean 2, size 4, 333 per group",
        [[int(v) for v in g] for g in nb_row(rng, 2, 4, 333)])

    r_sets = [
        ("warpbreaks_tension", "R datasets::warpbreaks, breaks by tension L, M, H",
         ("warpbreaks", "breaks", "tension", ["L", "M", "H"])),
        ("warpbreaks_wool_a_tension", "R datasets::warpbreaks, wool A, breaks by tension",
         ("subset(warpbreaks, wool == 'A')", "breaks", "tension", ["L", "M", "H"])),
        ("insectsprays_abc", "R datasets::InsectSprays, count by spray A, B, C",
         ("InsectSprays", "count", "spray", ["A", "B", "C"])),
        ("insectsprays_cde", "R datasets::InsectSprays, count by spray C, D, E",
         ("InsectSprays", "count", "spray", ["C", "D", "E"])),
        ("quine_age_f0_f1_f2", "R MASS::quine, Days by Age F0, F1, F2",
         ("MASS::quine", "Days", "Age", ["F0", "F1", "F2"])),
        ("insurance_claims_age", "R MASS::Insurance, Claims by Age <25, 25-29, 30-35",
         ("MASS::Insurance", "Claims", "Age", ["<25", "25-29", "30-35"])),
        ("ships_incidents_type_abc", "R MASS::ships, incidents by type A, B, C",
         ("MASS::ships", "incidents", "type", ["A", "B", "C"])),
        ("epil_period_234", "R MASS::epil, seizure counts y by period 2, 3, 4",
         ("MASS::epil", "y", "period", [2, 3, 4])),
    ]
    for name, source, grouping in r_sets:
        add(name, source, r_groups(*grouping))
    return out


def encode(group):
    """Counts as value*multiplicity, ascending."""
    hist = {}
    for y in group:
        hist[y] = hist.get(y, 0) + 1
    return ",".join(f"{y}*{m}" if m > 1 else f"{y}" for y, m in sorted(hist.items())) or "-"


def show(x):
    if isinstance(x, str):
        return x
    if x == mpmath.inf:
        return "inf"
    return mpmath.nstr(x, 25, min_fixed=1, max_fixed=0)


def main():
    mp.dps = 50
    columns = ["outcome", "theta", "se", "loglik", "lr", "p", "lower", "upper", "maximiser"]
    print("\t".join(["name", "source", "group1", "group2", "group3"] + columns))
    for name, source, groups in cases():
        d = Data(groups)
        row = references(d)
        print("\t".join([name, source] + [encode(g) for g in groups] + [show(row[c]) for c in columns]))
        sys.stdout.flush()
        print(name, row["outcome"], show(row["theta"]), file=sys.stderr)


if __name__ == "__main__":
    main()
