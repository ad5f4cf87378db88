#!/usr/bin/env python3
"""Bit-for-bit agreement of the library with a reference written in Python.

The reference below is written from the mathematics of the estimator alone
(score, start search, Newton) in plain Python floats, which are IEEE doubles
rounded after every operation, with the correctly rounded logarithm
(computed to 60 digits by the decimal module, rounded once). Generated
inputs cover small and large means, zero and negative counts, empty groups,
data without overdispersion and data whose score is negative everywhere.

usage: check_reference.py LIBRARY [--cases N] [--seed S]
"""
import ctypes
import math
import random
import sys

from reference_common import bits, correctly_rounded_log, dbl, i32, load_library, parse_args


def ref_score(counts, total, theta, mus, sizes):
    d = 0.0
    for y in counts[:max(total, 0)]:
        for j in range(y):
            d += ieee_div(1.0, theta + float(j))
    logs = []
    for mu in mus:
        q = ieee_div(theta, theta + mu)
        logs.append(float("nan") if q < 0 or q != q else (-math.inf if q == 0 else
                    (math.inf if q == math.inf else correctly_rounded_log(q))))

    def times(n, x):  # n * x with IEEE semantics for 0 * inf
        if n == 0 and math.isinf(x):
            return float("nan")
        return float(n) * x

    return ((times(sizes[0], logs[0]) + d) + times(sizes[1], logs[1])) + times(sizes[2], logs[2])


def ref_curvature(counts, total, theta, mus, sizes):
    g = 0.0
    for y in counts[:max(total, 0)]:
        for j in range(y):
            t = theta + float(j)
            g -= ieee_div(1.0, t * t)
    for mu, n in zip(mus, sizes):
        g += ieee_div(float(n) * mu, (mu + theta) * theta)
    return g


def ieee_div(a, b):
    try:
        return a / b
    except ZeroDivisionError:
        if a != a or a == 0:
            return float("nan")
        return math.copysign(math.inf, a) * math.copysign(1.0, b)


def ref_estimate(counts, mus, sizes):
    total = sum(sizes)
    total = (total + 2**31) % 2**32 - 2**31
    s = lambda th: ref_score(counts, total, th, mus, sizes)
    prev = s(0.01)
    if prev < 0:
        theta = 0.01
        while True:
            theta = theta / 10.0
            if theta == 0.0:
                return 0.0
            if not s(theta) < 0:
                break
        start = theta
    else:
        c = 0.01
        start = None
        for _ in range(11):
            c = c * 5.0
            sc = s(c)
            if sc < 0 and prev > 0:
                start = c / 5.0
                break
            prev = sc
        if start is None:
            start = c
    if 5.0 * start > 1000000.0:
        return math.inf
    theta = start
    for remaining in range(500, 0, -1):
        f = s(theta)
        if abs(f) < 1e-6:
            return theta
        g = ref_curvature(counts, total, theta, mus, sizes)
        theta = theta - ieee_div(f, g)
        if math.isnan(theta):
            return theta
    return theta


def generate(rng):
    kind = rng.choice(["nb", "nb", "nb", "poisson", "zeros", "zeros_positive_means", "sparse",
                       "perturbed"])
    sizes = [rng.randint(0, 25) for _ in range(3)]
    if sum(sizes) == 0:
        sizes[0] = 3
    counts, mus = [], []
    for n in sizes:
        mean = math.exp(rng.uniform(math.log(0.3), math.log(60)))
        theta = math.exp(rng.uniform(math.log(0.05), math.log(50)))
        group = []
        for _ in range(n):
            if kind in ("zeros", "zeros_positive_means"):
                y = 0
            elif kind == "poisson":
                y = poisson(rng, mean)
            elif kind == "sparse":
                y = rng.choice([0, 0, 0, 0, rng.randint(1, 80)])
            else:
                y = poisson(rng, rng.gammavariate(theta, mean / theta))
            group.append(min(y, 400))
        if group and rng.random() < 0.1:
            group[rng.randrange(len(group))] = -rng.randint(1, 5)  # read as a zero
        mu = sum(max(y, 0) for y in group) / n if n else 0.0
        if kind == "zeros_positive_means":
            mu = mean
        if kind == "perturbed":
            mu *= rng.uniform(0.5, 2.0)
        counts += group
        mus.append(mu)
    return counts, mus, sizes


def poisson(rng, lam):
    if lam > 50:
        return max(0, int(round(rng.gauss(lam, math.sqrt(lam)))))
    l, k, p = math.exp(-lam), 0, 1.0
    while True:
        p *= rng.random()
        if p <= l:
            return k
        k += 1


def main():
    args = parse_args(__doc__.splitlines()[0], cases=400, seed=1)
    lib = load_library(args.library)
    rng = random.Random(args.seed)
    failures, failed_cases, outcomes = 0, 0, {}
    for case in range(args.cases):
        failures_before = failures
        counts, mus, sizes = generate(rng)
        arr = (i32 * max(len(counts), 1))(*counts)
        out = dbl()
        lib.newton_Shape(arr, *(ctypes.byref(dbl(m)) for m in mus),
                         *(ctypes.byref(i32(n)) for n in sizes), ctypes.byref(out))
        expected = ref_estimate(counts, mus, sizes)
        key = "inf" if expected == math.inf else "zero" if expected == 0 else \
              "nan" if expected != expected else "finite"
        outcomes[key] = outcomes.get(key, 0) + 1
        if bits(out.value) != bits(expected):
            failures += 1
            print(f"case {case}: estimate {out.value!r} != reference {expected!r}\n"
                  f"  counts={counts} mus={mus} sizes={sizes}")
        for theta in (rng.uniform(1e-3, 5), math.exp(rng.uniform(-8, 12))):
            lib.erste_Abl_func(ctypes.byref(out), arr, theta, *mus, *sizes, len(counts))
            ref = ref_score(counts, len(counts), theta, mus, sizes)
            if bits(out.value) != bits(ref):
                failures += 1
                print(f"case {case}: score at {theta!r} {out.value!r} != reference {ref!r}")
        failed_cases += failures > failures_before
    print(f"{args.cases} generated inputs, outcomes {outcomes}")
    print(f"{args.cases - failed_cases} passed, {failed_cases} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
