"""The fixtures every front end's tests read (tests/fixtures/ of the
repository), and the example data, parsed into Python objects.

The repository is found through QUORVANE_SOURCE_ROOT (the test suite sets it,
since it runs these tests from a copy outside the source tree), else the
folder above this one when it holds tests/fixtures (an unpacked sdist), else
three folders above this file.
"""

import csv
import math
import os

_HERE = os.path.dirname(os.path.abspath(__file__))
# An sdist carries the fixtures beside its tests (tests/fixtures, examples/).
ROOT = os.environ.get("QUORVANE_SOURCE_ROOT") or (
    os.path.dirname(_HERE) if os.path.isdir(os.path.join(_HERE, "fixtures"))
    else os.path.join(_HERE, os.pardir, os.pardir, os.pardir))
FIXTURES = os.path.join(ROOT, "tests", "fixtures")
EXAMPLES = os.path.join(ROOT, "examples")


def _rows(path):
    if not os.path.isfile(path):
        raise FileNotFoundError(f"{path} is missing: set QUORVANE_SOURCE_ROOT to the repository")
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f, delimiter="\t"))


def _count(text):
    """A count as a user would hold it: an int, a float, or None for NA."""
    if text == "NA":
        return None
    try:
        return int(text)
    except ValueError:
        return float(text)


def _bits(text):
    return float(text) if text in ("inf", "-inf", "nan") else float.fromhex(text)


METHODS = ("mle", "library")


def front_end_cases(method="mle"):
    """Dicts: name, counts (ints), groups (str), labels (the groups in
    order), sizes, means, and by `method` (the fixture's columns mle_theta
    ... mle_p for "mle", theta ... p for "library") theta, se (floats from
    the recorded bits), outcome, interval (the 95% profile interval's ends),
    lr and p (the test of overdispersion). Where the MLE has no information,
    theta, se, the interval, lr and p are None, as the results give them."""
    prefix = "mle_" if method == "mle" else ""
    cases = []
    for r in _rows(os.path.join(FIXTURES, "front_end_cases.tsv")):
        case = {
            "name": r["name"],
            "method": method,
            "counts": [int(y) for y in r["counts"].split(",")],
            "groups": r["groups"].split(","),
            "labels": tuple(r["labels_in_order"].split(",")),
            "sizes": tuple(int(n) for n in r["sizes"].split(",")),
            "means": tuple(_bits(m) for m in r["means"].split(",")),
            "theta": _bits(r[prefix + "theta"]),
            "se": _bits(r[prefix + "se"]),
            "outcome": r[prefix + "outcome"],
            "interval": (_bits(r[prefix + "lower"]), _bits(r[prefix + "upper"])),
            "lr": _bits(r[prefix + "lr"]),
            "p": _bits(r[prefix + "p"]),
        }
        if method == "mle" and case["outcome"] == "no-information":
            case.update(theta=None, se=None, interval=(None, None), lr=None, p=None)
        cases.append(case)
    return cases


def bad_inputs():
    """(name, counts, groups, method, option, value, message) for data that
    are not counts of three groups, a method that is none of the two, and
    (option not "") good data with a bad value of an option: theta,
    threads, level or order (the group order, a list of labels), whose
    message is what follows the option's name and ": "."""
    rows = []
    for r in _rows(os.path.join(FIXTURES, "bad_inputs.tsv")):
        option, value = r["option"], r["value"]
        if option == "order":
            value = value.split(",")
        elif option:
            value = _count(value)
        rows.append((r["name"], [_count(y) for y in r["counts"].split(",")],
                     r["groups"].split(","), r["method"], option, value, r["message"]))
    return rows


def example_matrix():
    """examples/counts.tsv and design.tsv: (row names, column names, rows of
    ints, the group of each column)."""
    with open(os.path.join(EXAMPLES, "counts.tsv"), newline="") as f:
        table = list(csv.reader(f, delimiter="\t"))
    columns = table[0][1:]
    names = [r[0] for r in table[1:]]
    rows = [[int(v) for v in r[1:]] for r in table[1:]]
    design = dict((r["sample"], r["group"]) for r in _rows(os.path.join(EXAMPLES, "design.tsv")))
    return names, columns, rows, [design[c] for c in columns]


def example_batch(method="mle"):
    """tests/fixtures/counts_batch_mle.tsv (`quorvane batch` on the example
    matrix) or, for "library", counts_batch.tsv (with --method library), as
    {id: (theta, dispersion, se, outcome)}; the decimals are shortest
    round-trip forms, so float() gives the exact bits."""
    name = "counts_batch_mle.tsv" if method == "mle" else "counts_batch.tsv"
    return {r["id"]: (float(r["theta"]), float(r["dispersion"]), float(r["se"]), r["outcome"])
            for r in _rows(os.path.join(FIXTURES, name))}


def same_bits(a, b):
    """Equal as doubles, bit for bit (every NaN alike), or both None."""
    if a is None or b is None:
        return a is None and b is None
    if math.isnan(a) and math.isnan(b):
        return True
    return float(a).hex() == float(b).hex()
