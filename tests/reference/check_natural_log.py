#!/usr/bin/env python3
"""The score's logarithm is the correctly rounded natural logarithm.

With total = 0, sizes (1, 0, 0) and mu2 = mu3 = 0 the score is exactly
log(theta / (theta + mu1)) (the other two logarithms are log 1 = 0 and are
multiplied by 0). Python forms the same quotient in IEEE doubles; the
expected logarithm is computed to 60 digits with the decimal module and
rounded once to the nearest double, independently of any libm. Arguments
cover the quotients the estimator meets (0 < q <= 1 over many binades), q
near 1, q > 1 (a negative mean), subnormal and huge q, and the special
values.

usage: check_natural_log.py LIBRARY [--cases N] [--seed S]
"""
import ctypes
import math
import random
import struct
import sys

from reference_common import bits, correctly_rounded_log, dbl, i32, load_library, parse_args


def main():
    args = parse_args(__doc__.splitlines()[0], cases=20000, seed=11)
    lib = load_library(args.library)
    none = (i32 * 1)(0)
    rng = random.Random(args.seed)

    pairs = [(1.0, 0.0), (1.0, 1.0), (0.5, 0.5), (2.0, -1.0), (1.0, -0.5), (5e-324, 1.0),
             (1.0, 1e308), (1e-300, 1e300), (1.0, -1.0 + 2**-52), (1.0, -2.0),
             (math.inf, 1.0), (math.nan, 1.0), (1.0, math.inf)]
    for _ in range(args.cases):
        r = rng.random()
        if r < 0.5:    # the estimator's quotients
            theta = math.exp(rng.uniform(-25, 14))
            mu = math.exp(rng.uniform(-5, 10))
        elif r < 0.7:  # close to 1
            theta = math.exp(rng.uniform(0, 14))
            mu = theta * math.exp(rng.uniform(-45, -5))
        elif r < 0.85:  # above 1: -theta < mu < 0
            theta = 1.0
            mu = -(1.0 - math.exp(rng.uniform(-700, 0)))
        else:          # any positive double as theta, mu = 0 or a small mean
            theta = struct.unpack("<d", struct.pack("<Q", rng.getrandbits(62) + 1))[0]
            mu = rng.choice([0.0, rng.uniform(0, 10)])
        pairs.append((theta, mu))

    failed = 0
    out = dbl()
    for theta, mu in pairs:
        lib.erste_Abl_func(ctypes.byref(out), none, theta, mu, 0.0, 0.0, 1, 0, 0, 0)
        try:
            q = theta / (theta + mu)
        except ZeroDivisionError:
            q = math.inf if theta > 0 else math.nan
        expected = correctly_rounded_log(q)
        if theta + mu == 0 and theta > 0:
            expected = math.inf
        # log(q) * 1 + 0.0 + 0*0 + 0*0: NaN stays NaN, -0 becomes +0.
        if bits(out.value) != bits(expected + 0.0):
            failed += 1
            if failed <= 10:
                print(f"log({q!r}) from theta={theta!r}, mu={mu!r}: {out.value!r}, "
                      f"correctly rounded {expected!r}")
    print(f"{len(pairs) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
