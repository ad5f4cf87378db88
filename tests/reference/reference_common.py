"""What the reference checks share: their command line, the library loaded
through ctypes with both functions' prototypes, the correctly rounded
logarithm, and bit-for-bit comparison."""
import argparse
import ctypes
import decimal
import functools
import math
import struct

decimal.getcontext().prec = 60

i32, dbl = ctypes.c_int32, ctypes.c_double


def parse_args(description, cases, seed):
    ap = argparse.ArgumentParser(description=description)
    ap.add_argument("library", help="path of the Quorvane shared library")
    ap.add_argument("--cases", type=int, default=cases)
    ap.add_argument("--seed", type=int, default=seed)
    return ap.parse_args()


def load_library(path):
    lib = ctypes.CDLL(path)
    lib.erste_Abl_func.argtypes = [ctypes.POINTER(dbl), ctypes.POINTER(i32), dbl, dbl, dbl, dbl,
                                   i32, i32, i32, i32]
    lib.newton_Shape.argtypes = [ctypes.POINTER(i32)] + [ctypes.POINTER(dbl)] * 3 + \
                                [ctypes.POINTER(i32)] * 3 + [ctypes.POINTER(dbl)]
    return lib


@functools.lru_cache(maxsize=None)
def correctly_rounded_log(q):
    """log q to 60 digits, rounded once to the nearest double (Decimal to
    float conversion rounds correctly), with IEEE's special values."""
    if q != q or q < 0:
        return math.nan
    if q == 0:
        return -math.inf
    if q == math.inf:
        return math.inf
    return float(decimal.Decimal(q).ln())


def bits(x):
    """The 64-bit pattern; every NaN counts as one (its sign and payload are
    not part of the result)."""
    if x != x:
        return "nan"
    return struct.unpack("<Q", struct.pack("<d", x))[0]
