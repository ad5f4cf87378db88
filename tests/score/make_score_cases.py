#!/usr/bin/env python3
"""Writes score_cases.tsv: count histograms and values of theta with the
score S(theta) and its curvature S'(theta) computed by mpmath from the
definitions,

  S  = sum_i [psi(y_i + theta) - psi(theta)] + sum_k N_k ln(theta / (theta + mu_k)),
  S' = sum_i [psi'(y_i + theta) - psi'(theta)] + sum_k N_k mu_k / (theta (theta + mu_k)),

with each mu_k = Y_k / N_k the exact rational mean, at a precision that
leaves at least 50 digits after the cancellation of the sums (which grows
as theta^2 against the terms: 60 + 3.2 log10(theta) digits).

Each row gives a relative goal for S and for S' (0: none, only the error
bound is checked: where the value is a difference of terms more than 100
times larger, as at a root, or near the ends of the doubles' range): the error must
be within the goal, and the bound within ten times it.

    /usr/bin/python3 tests/score/make_score_cases.py > tests/score/score_cases.tsv
"""
import math
import random
import sys
from collections import Counter

import mpmath
from mpmath import mp, mpf

GOAL = "1e-13"


def as_counters(groups):
    """Each group as a Counter of its counts (a list of counts is one too)."""
    return [g if isinstance(g, Counter) else Counter(g) for g in groups]


def exact(theta, groups):
    """S, S' and their condition numbers: the sums of the magnitudes of the
    terms over |S| (|S'|), in whichever of the two decompositions has the
    smaller terms (the plain one above, or the one that takes the 1/theta
    and 1/theta^2 parts out exactly at large theta). An evaluation accurate
    to a few ulps in each term is accurate to about that many times the
    condition number."""
    mp.dps = 60 + int(3.2 * max(0.0, math.log10(theta)))
    t = mpf(theta)
    groups = as_counters(groups)
    values = sum(groups, Counter())
    psi0, psi1 = mpmath.psi(0, t), mpmath.psi(1, t)
    s = c = mpf(0)
    plain_s = plain_c = excess_s = excess_c = mpf(0)
    a2 = mpf(0)
    for y, m in values.items():
        if y:
            d = mpmath.psi(0, t + y) - psi0
            e = psi1 - mpmath.psi(1, t + y)
            s += m * d
            c -= m * e
            plain_s += m * d
            plain_c += m * e
            excess_s += m * abs(d - y / t + mpf(y) * (y - 1) / (2 * t * t))
            excess_c += m * abs(e - y / t**2 + mpf(y) * (y - 1) / t**3)
            a2 += m * y * (y - 1)
    for g in groups:
        if g:
            n = sum(g.values())
            mu = mpf(sum(y * m for y, m in g.items())) / n
            s += n * mpmath.log(t / (t + mu))
            c += n * mu / (t * (t + mu))
            plain_s += n * mpmath.log1p(mu / t)
            plain_c += n * mu / (t * (t + mu))
            x = mu / t
            excess_s += n * abs(mpmath.log1p(x) - x + x * x / 2)
            excess_c += n * x**3 / ((1 + x) * t)
            a2 -= n * mu * mu
    excess_s += abs(a2) / (2 * t * t)
    excess_c += abs(a2) / t**3
    condition = lambda plain, excess, v: min(plain, excess) / abs(v) if v else mpf("inf")
    return s, c, condition(plain_s, excess_s, s), condition(plain_c, excess_c, c)


def root(groups, low, high):
    """The theta of S = 0 between low and high (S changes sign there), by
    bisection on ln theta then the Illinois method, as a double."""
    f = lambda u: exact(float(mpmath.exp(u)), groups)[0]
    a, b = mpf(math.log(low)), mpf(math.log(high))
    fa = f(a)
    for _ in range(60):
        m = (a + b) / 2
        fm = f(m)
        if (fm > 0) == (fa > 0):
            a, fa = m, fm
        else:
            b = m
    return float(mpmath.exp((a + b) / 2))


def poisson(rng, lam):
    """A Poisson draw: by counting exponential arrivals below 30, normal above."""
    if lam >= 30:
        return max(0, int(round(rng.gauss(lam, math.sqrt(lam)))))
    n, t = 0, rng.expovariate(1.0)
    while t < lam:
        n, t = n + 1, t + rng.expovariate(1.0)
    return n


def row(name, theta, groups):
    s, c, condition_s, condition_c = exact(theta, groups)
    # A relative goal where the value is well inside the normal doubles
    # (the bounds carry 2^-1022 per term for roundings in the subnormal
    # range) and not a difference of terms a hundred times larger than itself.
    goal = lambda x, condition: GOAL if 1e-290 < abs(x) < 1.7e308 and condition < 100 else "0"
    goal_s, goal_c = goal(s, condition_s), goal(c, condition_c)
    groups = as_counters(groups)
    values = sorted(sum(groups, Counter()).items())
    return "\t".join([
        name, theta.hex(), mpmath.nstr(s, 25, min_fixed=1, max_fixed=0),
        mpmath.nstr(c, 25, min_fixed=1, max_fixed=0), goal_s, goal_c,
        ",".join(str(sum(g.values())) for g in groups),
        ",".join(str(sum(y * m for y, m in g.items())) for g in groups),
        ",".join(f"{v}:{m}" for v, m in values)])


def main():
    rng = random.Random(17)
    rows = []
    # A few small counts among zeros: the plain double score at 488281.25 is
    # -2.9e-17 where the exact one is +2.9e-18 (A2 = 0 here: S ~ 1/(3 theta^3)).
    sign = [[0, 2], [0] * 5, [0] * 5]
    for theta in (1.0, 12.0, 1000.0, 488281.25, 1.9e13, 1e15, 1e20, 1e40, 1e100):
        rows.append(row(f"few-small-counts@{theta:g}", theta, sign))
    small = [[0, 0, 1, 3], [0, 1, 1, 2], [0, 0, 0, 0]]
    for theta in (0.01, 3.0, 488281.25, 1e15, 1e30):
        rows.append(row(f"twelve-small@{theta:g}", theta, small))
    # A2 > 0 with a root near 5.7e3, found by search: S at the root is a
    # difference of the cubic terms, S' is not.
    near = [[1, 1, 1] + [0] * 2179, [1, 1, 1] + [0] * 2, [1, 2] + [0] * 44]
    r = root(near, 1e3, 1e5)
    rows.append(row("far-root@root", r, near))
    for theta in (1e2, 1e4, 1e8):
        rows.append(row(f"far-root@{theta:g}", theta, near))
    # A flat likelihood (SE >> theta) and ordinary data, at their roots and away.
    warp = [[36, 21, 24, 18, 10, 43, 28, 15, 26, 20, 21, 24, 17, 13, 15, 15, 16, 28],
            [26, 30, 54, 25, 70, 52, 51, 26, 67, 27, 14, 29, 19, 29, 31, 41, 20, 44],
            [18, 21, 29, 17, 12, 18, 35, 30, 36, 42, 26, 19, 16, 39, 28, 21, 39, 29]]
    r = root(warp, 1.0, 1e3)
    rows.append(row("warpbreaks@root", r, warp))
    for theta in (0.5, 45.0, 1e6):
        rows.append(row(f"warpbreaks@{theta:g}", theta, warp))
    flat = [[3, 5, 4, 6], [5, 2, 7, 4], [4, 6, 3, 5]]
    for theta in (10.0, 1e3, 1e6, 1e12):
        rows.append(row(f"near-poisson@{theta:g}", theta, flat))
    # Counts up to 2147483647, theta far below and far above them.
    big = [[2147483647, 2147483646, 1], [2147483647] * 3, [0, 5, 2147483647]]
    for theta in (1e-300, 1e-3, 1.0, 1e5, 1e9, 1e12, 1e15, 1e20):
        rows.append(row(f"largest-counts@{theta:g}", theta, big))
    wide = [[1000000, 3000000], [5000000], [2000000, 10]]
    for theta in (1e-100, 1e-10, 0.5, 30.0, 1e6, 1e13):
        rows.append(row(f"large-counts@{theta:g}", theta, wide))
    # As many observations as an estimate may have (2^31 - 1 in all), with
    # multiplicities near 2^29 and counts up to 2^31 - 1: sums near 2^61.
    many = [Counter({0: 600000000, 1: 100000000, 3: 5}), Counter({2: 500000000, 7: 1}),
            Counter({1: 400000000, 2147483647: 47483641, 5: 1})]
    for theta in (1e-3, 2.0, 40.0, 1e6, 1e12, 1e18):
        rows.append(row(f"many-observations@{theta:g}", theta, many))
    # n = 3, one observation per group; a group of size 0.
    for theta in (0.1, 10.0, 1e8):
        rows.append(row(f"one-per-group@{theta:g}", theta, [[5], [7], [100]]))
        rows.append(row(f"empty-group@{theta:g}", theta, [[3, 4, 10], [], [0, 1, 2, 5]]))
    # Counts either side of the switch between sums and series (32/33), and
    # theta either side of the recurrence's 12.
    edge = [[31, 32, 33], [34, 0, 1], [40, 2, 32]]
    for theta in (0.3, 11.999999999999998, 12.0, 50.0, 1e4):
        rows.append(row(f"series-switch@{theta:g}", theta, edge))
    # Rows like the benchmark matrix's: 12 counts of mean 1 to 100.
    for mean in (1, 10, 100):
        for k in range(2):
            size = rng.choice([0.5, 5.0, 100.0])
            groups = []
            for _ in range(3):
                g = []
                for _ in range(4):
                    lam = rng.gammavariate(size, mean / size)
                    g.append(poisson(rng, lam))
                groups.append(g)
            for theta in (0.2, 7.0, 300.0, 1e7):
                rows.append(row(f"row-mean-{mean}-{k}@{theta:g}", theta, groups))
    print("name\ttheta\tscore\tcurvature\tscore_goal\tcurvature_goal\tsizes\tsums\tvalues")
    for r in rows:
        print(r)


if __name__ == "__main__":
    sys.exit(main())
