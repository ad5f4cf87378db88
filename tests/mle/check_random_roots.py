#!/usr/bin/env python3
"""The command line's maximum-likelihood theta and standard error on random
negative-binomial data against the root of the score and 1/sqrt(-S') there,
computed with mpmath at 30 digits.

The fixed cases of mle_references.tsv pin the hard corners; these cover the
common ground at random: 3 groups of 4 to 333 counts, group means 1 to
3e5 and shapes 0.5 to 40, so that the solver's every kind of step is taken
many times (Newton's on S and on theta^2 S, the large-count model's on many
distinct counts, bisection), each case checked against a root found from the
definitions alone:

  S(t) = sum_i [psi(y_i + t) - psi(t)] + sum_k N_k ln(t / (t + mu_k)).

    check_random_roots.py QUORVANE [--cases N] [--seed S]

Exit 0 when every estimate's theta is within 1e-12 relative of the root and
its standard error within 1e-10 (the worst are printed), 1 otherwise.
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
from collections import Counter

import mpmath
import numpy
from mpmath import mp, mpf

mp.dps = 30

THETA_TOLERANCE = 1e-12
SE_TOLERANCE = 1e-10


def score_and_slope(groups, t):
    """S(t) and S'(t) at the group means, from the multiplicities."""
    s = ds = mpf(0)
    psi, psi1 = mpmath.digamma(t), mpmath.psi(1, t)
    for counts in groups:
        mu = mpf(sum(counts)) / len(counts)
        for y, times in Counter(counts).items():
            if y:
                s += times * (mpmath.digamma(y + t) - psi)
                ds += times * (mpmath.psi(1, y + t) - psi1)
        s += len(counts) * mpmath.log(t / (t + mu))
        ds += len(counts) * mu / (t * (t + mu))
    return s, ds


def reference(groups, start):
    """The score's root near start, and 1/sqrt(-S') there."""
    root = mpmath.findroot(lambda t: score_and_slope(groups, t)[0], mpf(start), tol=mpf(10) ** -26)
    return root, 1 / mpmath.sqrt(-score_and_slope(groups, root)[1])


def cases(count, seed):
    rng = numpy.random.default_rng(seed)
    sizes = [4, 33, 111, 333]
    means = [1, 10, 100, 1000, 3e4, 3e5]
    shapes = [0.5, 2, 8, 40]
    for index in range(count):
        n = sizes[index % len(sizes)]
        mean = means[(index // len(sizes)) % len(means)]
        theta = shapes[rng.integers(len(shapes))]
        factors = [1, rng.uniform(0.5, 2), rng.uniform(0.5, 2)]
        yield f"n{n}_mean{mean:g}_theta{theta:g}_{index}", [
            [int(y) for y in rng.negative_binomial(theta, theta / (theta + mean * f), n)]
            for f in factors]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("quorvane")
    parser.add_argument("--cases", type=int, default=72)
    parser.add_argument("--seed", type=int, default=20270105)
    args = parser.parse_args()
    worst = {"theta": (0.0, ""), "se": (0.0, "")}
    failures = estimates = 0
    with tempfile.TemporaryDirectory() as folder:
        table = os.path.join(folder, "counts.tsv")
        for name, groups in cases(args.cases, args.seed):
            with open(table, "w", encoding="utf-8") as f:
                f.write("group\tcount\n")
                for label, counts in zip("ABC", groups):
                    f.writelines(f"{label}\t{y}\n" for y in counts)
            run = subprocess.run([args.quorvane, "estimate", "--json", table],
                                 capture_output=True, text=True, check=False)
            if run.returncode != 0:
                print(f"{name}: quorvane exited {run.returncode}: {run.stderr.strip()}")
                failures += 1
                continue
            fit = json.loads(run.stdout)
            if fit["outcome"] != "estimate":
                continue
            estimates += 1
            root, se = reference(groups, fit["theta"])
            for quantity, got, want, tolerance in [("theta", fit["theta"], root, THETA_TOLERANCE),
                                                   ("se", fit["se"], se, SE_TOLERANCE)]:
                error = float(abs((mpf(got) - want) / want))
                if error > worst[quantity][0]:
                    worst[quantity] = (error, name)
                if not error <= tolerance:
                    print(f"{name}: {quantity} {got!r}, root's {mpmath.nstr(want, 20)}: "
                          f"relative error {error:.2e} above {tolerance:g}")
                    failures += 1
    for quantity, (error, name) in worst.items():
        print(f"worst relative error of {quantity}: {error:.2e} ({name})")
    print(f"{estimates} estimates of {args.cases} cases")
    if estimates < args.cases // 2:
        print("too few cases gave an estimate to check the solver")
        failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
