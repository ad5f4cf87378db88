#!/usr/bin/python3
"""Writes a count matrix of negative-binomial counts for `quorvane batch`.

Each row is one feature: its three group means are drawn log-uniformly from
[--mean-min, --mean-max] and its common shape theta log-uniformly from
[--theta-min, --theta-max]; each count is NB(mean, theta), drawn as a
Poisson count with a gamma-distributed rate (shape theta, scale mean/theta).
Samples are named s1..sN and assigned to groups A, B, C in equal blocks, so
the groups argument is A,A,...,B,B,...,C,C,... (printed by --print-groups).

Needs numpy (Debian's python3-numpy, for /usr/bin/python3).
"""
import argparse
import sys

import numpy as np


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--rows", type=int, default=100_000)
    p.add_argument("--samples", type=int, default=12, help="a multiple of 3")
    p.add_argument("--mean-min", type=float, default=0.5)
    p.add_argument("--mean-max", type=float, default=1000.0)
    p.add_argument("--theta-min", type=float, default=0.1)
    p.add_argument("--theta-max", type=float, default=100.0)
    p.add_argument("--seed", type=int, default=20261222)
    p.add_argument("--print-groups", action="store_true",
                   help="print the --groups argument for this layout and exit")
    p.add_argument("-o", "--output", default="-")
    a = p.parse_args()
    if a.samples % 3:
        p.error("--samples must be a multiple of 3")
    per_group = a.samples // 3
    labels = ["A"] * per_group + ["B"] * per_group + ["C"] * per_group
    if a.print_groups:
        print(",".join(labels))
        return

    rng = np.random.default_rng(a.seed)
    n = a.rows
    means = np.exp(rng.uniform(np.log(a.mean_min), np.log(a.mean_max), size=(n, 3)))
    theta = np.exp(rng.uniform(np.log(a.theta_min), np.log(a.theta_max), size=(n, 1)))
    mu = np.repeat(means, per_group, axis=1)
    rate = rng.gamma(shape=theta, scale=mu / theta)
    counts = rng.poisson(rate)

    out = sys.stdout if a.output == "-" else open(a.output, "w", newline="\n")
    with out:
        out.write("gene\t" + "\t".join(f"s{i + 1}" for i in range(a.samples)) + "\n")
        width = len(str(n))
        lines = []
        for r in range(n):
            lines.append(f"g{r + 1:0{width}d}\t" + "\t".join(map(str, counts[r])) + "\n")
            if len(lines) == 10_000:
                out.write("".join(lines))
                lines.clear()
        out.write("".join(lines))


if __name__ == "__main__":
    main()
