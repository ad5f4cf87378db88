#!/usr/bin/env python3
"""Writes the named seeds of library_fuzzer into fuzz/corpus/library/.

Each seed is an input that library_fuzzer.cpp decodes into one chosen case:
the worked examples, each way out of the start search (bracket, +inf, the
downward search and its 0.0 bound), wrapped and negative totals, large single
counts, long runs of equal counts, and thetas whose terms fall on rounding
ties. The encoder mirrors FuzzedDataProvider, which takes integers from the
end of the input backwards, most significant byte first, each reduced modulo
the width of its range; the calls below follow the decoder's order exactly.

usage: make_library_seeds.py [OUTPUT_DIR]
"""
import os
import struct
import sys

INT32_MIN, INT32_MAX = -2**31, 2**31 - 1


class Encoder:
    def __init__(self):
        self.consumed = []  # bytes in the order the decoder takes them

    def integral(self, value, lo, hi, type_bits):
        assert lo <= value <= hi, (value, lo, hi)
        span, r = hi - lo, value - lo
        nbytes = 0
        while nbytes * 8 < type_bits and (span >> (nbytes * 8)) > 0:
            nbytes += 1
        self.consumed += [(r >> (8 * (nbytes - 1 - i))) & 0xFF for i in range(nbytes)]

    def u8(self, v): self.integral(v, 0, 255, 8)
    def boolean(self, b): self.u8(1 if b else 0)
    def i32(self, v): self.integral(v, INT32_MIN, INT32_MAX, 32)
    def u64(self, v): self.integral(v, 0, 2**64 - 1, 64)

    def data(self):
        return bytes(reversed(self.consumed))


# decode_counts: a run is (value class, repeat class); see library_fuzzer.cpp.
def counts(e, runs):
    e.integral(len(runs), 0, 48, 32)
    for value, repeat in runs:
        if repeat == 1: rclass = 0
        elif repeat <= 16: rclass = 1
        elif repeat <= 1024: rclass = 2
        else: rclass = 3
        if value == 0: vclass = 0
        elif value == "rest": vclass = 4
        elif value < 0: vclass = 5
        elif value <= 16: vclass = 1
        elif value <= 1000: vclass = 2
        else: vclass = 3
        e.u8(vclass | (rclass << 3))
        if vclass == 1: e.integral(value, 1, 16, 32)
        elif vclass == 2: e.integral(value, 1, 1000, 32)
        elif vclass == 3: e.integral(value, 1000, 1 << 20, 32)
        elif vclass == 5: e.integral(value, INT32_MIN, -1, 32)
        if rclass == 1: e.integral(repeat, 2, 16, 64)
        elif rclass == 2: e.integral(repeat, 16, 1024, 64)
        elif rclass == 3: e.integral(repeat, 1024, 1 << 14, 64)


def split(e, m, n1, n2):
    e.u8(0)
    e.integral(n1, 0, m, 32)
    e.integral(n2, 0, m - n1, 32)


def wrapped(e, n1, n2):
    e.u8(2)
    e.i32(n1)
    e.i32(n2)


def nonpositive_total(e, n1, n2, minus_total):
    e.u8(3)
    e.i32(n1)
    e.i32(n2)
    e.integral(minus_total, 0, 0x80000000, 32)


SPECIAL_MEANS = ["0", "-0", "1", "-1", "0.5", "1e-300", "1e300", "denorm_min", "max", "inf", "-inf", "nan"]


def means(e, kinds):
    """kinds: three of ("sample",), ("ulps", k), ("special", name), ("raw", float)."""
    mode = 0
    for k, kind in enumerate(kinds):
        mode |= {"sample": 0, "ulps": 1, "special": 2, "raw": 3}[kind[0]] << (2 * k)
    e.u8(mode)
    for kind in kinds:
        if kind[0] == "ulps": e.integral(kind[1], -3, 3, 32)
        elif kind[0] == "special": e.integral(SPECIAL_MEANS.index(kind[1]), 0, len(SPECIAL_MEANS) - 1, 64)
        elif kind[0] == "raw": e.u64(struct.unpack("<Q", struct.pack("<d", kind[1]))[0])


SPECIAL_THETAS = ["0", "-0", "inf", "-inf", "nan", "-1", "-2", "-2.5", "-1e6",
                  "denorm_min", "2^-1023", "min_normal", "max"]


def theta(e, kind, arg=None):
    if kind == "candidate": e.u8(0); e.integral(arg, 0, 12, 32)           # 0.01 * 5^arg
    elif kind == "quotient": e.u8(1); e.integral(arg, 0, 330, 32)        # 0.01 / 10^arg
    elif kind == "special": e.u8(2); e.integral(SPECIAL_THETAS.index(arg), 0, len(SPECIAL_THETAS) - 1, 64)
    elif kind == "power_of_two": e.u8(3); e.integral(arg, -1074, 1023, 32)
    elif kind == "raw": e.u8(5); e.u64(struct.unpack("<Q", struct.pack("<d", arg))[0])
    else: raise ValueError(kind)


def total(e, value=None):
    e.boolean(value is not None)
    if value is not None:
        e.integral(value, INT32_MIN, 1 << 14, 32)  # the decoder's upper bound is m; only the span's width matters


SAMPLE = [("sample",)] * 3
WORKED = [(0, 3), (40, 1), (0, 1), (1, 1), (0, 2), (30, 1), (0, 3)]


def seeds():
    def estimate(runs, sizes, mean_kinds=SAMPLE):
        e = Encoder(); e.boolean(True); counts(e, runs); sizes(e); means(e, mean_kinds); return e

    def score(runs, sizes, mean_kinds, theta_kind, theta_arg=None, total_value=None):
        e = Encoder(); e.boolean(False); counts(e, runs); sizes(e); means(e, mean_kinds)
        theta(e, theta_kind, theta_arg); total(e, total_value); return e

    m = lambda runs: sum(r for v, r in runs)
    yield "estimate_worked_example", estimate(WORKED, lambda e: split(e, 12, 4, 4))
    yield "estimate_bracket_at_6_25", estimate(
        [(1, 1), (5, 1), (0, 1), (2, 1), (3, 2), (9, 1), (0, 2), (4, 1), (6, 1), (2, 1)],
        lambda e: split(e, 12, 4, 4))
    down = [(200, 1), (0, 199), (1, 5), (0, 5)]
    yield "estimate_downward_search", estimate(down, lambda e: split(e, m(down), 200, 10))
    yield "estimate_downward_to_zero_bound", estimate(
        [(0, 12)], lambda e: split(e, 12, 4, 4), [("special", "1"), ("special", "0.5"), ("special", "1e300")])
    yield "estimate_no_overdispersion", estimate([(2, 6)], lambda e: split(e, 6, 2, 2))
    yield "estimate_all_groups_empty", estimate([], lambda e: split(e, 0, 0, 0),
                                                [("special", "1")] * 3)
    ties = [(0, 2000), (9, 2000), (1, 3000), (4, 1000), (12, 2000)]
    yield "estimate_many_tied_counts", estimate(ties, lambda e: split(e, m(ties), 4000, 4000))
    big = [(0, 40), (1, 30), ("rest", 1)]  # the large count takes the units left
    yield "estimate_one_large_count", estimate(big, lambda e: split(e, 71, 40, 31))
    yield "estimate_sizes_wrap_to_total", estimate(WORKED, lambda e: wrapped(e, INT32_MAX, INT32_MAX),
                                                   [("sample",), ("special", "0"), ("special", "0")])
    yield "estimate_negative_total_reads_nothing", estimate(
        WORKED, lambda e: nonpositive_total(e, 2**30, 2**30, 2**30), [("special", "1")] * 3)
    yield "estimate_nudged_means", estimate(WORKED, lambda e: split(e, 12, 4, 4),
                                            [("ulps", 3), ("ulps", -3), ("ulps", 1)])
    yield "estimate_nan_mean", estimate(WORKED, lambda e: split(e, 12, 4, 4),
                                        [("sample",), ("special", "nan"), ("sample",)])

    yield "score_worked_example_at_0_25", score(WORKED, lambda e: split(e, 12, 4, 4), SAMPLE, "candidate", 2)
    yield "score_large_single_count", score([("rest", 1)], lambda e: split(e, 1, 1, 0), SAMPLE, "candidate", 5)
    # theta = 2^-40: the j = 0 term puts D in [2^40, 2^41), whose ulp is 2^-12;
    # theta + 2^13 rounds to 2^13 and its term 2^-13 is exactly half an ulp.
    yield "score_rounding_tie", score([(20000, 1)], lambda e: split(e, 1, 1, 0), SAMPLE, "power_of_two", -40)
    yield "score_many_observations", score([(3, 16384)], lambda e: split(e, 16384, 6000, 6000), SAMPLE,
                                           "raw", 0.3)
    yield "score_runs_of_near_ties", score([(1000, 300), (999, 300), (1001, 300)],
                                           lambda e: split(e, 900, 300, 300), SAMPLE, "power_of_two", 3)
    yield "score_theta_zero", score(WORKED, lambda e: split(e, 12, 4, 4), SAMPLE, "special", "0")
    yield "score_theta_subnormal", score(WORKED, lambda e: split(e, 12, 4, 4), SAMPLE, "special", "2^-1023")
    yield "score_theta_negative_pole", score([(5, 3)], lambda e: split(e, 3, 1, 1), SAMPLE, "special", "-2")
    yield "score_theta_infinite", score(WORKED, lambda e: split(e, 12, 4, 4), SAMPLE, "special", "inf")
    yield "score_tiny_quotient", score(WORKED, lambda e: split(e, 12, 4, 4), SAMPLE, "quotient", 320)
    yield "score_negative_counts", score([(-5, 3), (INT32_MIN, 2), (7, 2)], lambda e: split(e, 7, 3, 2),
                                         [("special", "-1"), ("special", "inf"), ("special", "-inf")],
                                         "raw", 2.5)
    yield "score_short_total", score(WORKED, lambda e: split(e, 12, 4, 4), SAMPLE, "raw", 1.5, 5)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "library")
    os.makedirs(out, exist_ok=True)
    for name, encoder in seeds():
        with open(os.path.join(out, name), "wb") as f:
            f.write(encoder.data())


if __name__ == "__main__":
    main()
