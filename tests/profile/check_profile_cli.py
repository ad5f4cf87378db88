#!/usr/bin/env python3
"""The interval, the test and the picture through the quorvane command:
estimate's text and JSON at a --level, the open ends and missing intervals
as the output documents them, --level's bad usage in every command, batch
--interval against estimate row by row and at two thread counts, and the
SVG of `quorvane profile`, parsed as XML and rendered to PNG by rsvg-convert
so that a broken file fails.

    check_profile_cli.py QUORVANE --examples DIR [--rsvg-convert PATH]
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.dom.minidom

FAILURES = []


def check(name, ok, detail=""):
    if not ok:
        FAILURES.append(name)
        print(f"FAIL {name}\n{detail}")


def run(exe, args, stdin=b""):
    p = subprocess.run([exe] + args, input=stdin, capture_output=True)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")


def long_table(groups):
    return "".join(f"{label},{y}\n" for label, counts in groups for y in counts).encode()


# Data with each kind of interval: both ends, an open upper end with a finite
# estimate (LR below the cut), no overdispersion, and every count 0.
OPEN_UPPER = long_table([("a", [3, 1, 4]), ("b", [1, 5, 9]), ("c", [2, 6, 5])])
POISSON = long_table([("a", [3, 4, 3]), ("b", [5, 5, 6]), ("c", [4, 5, 4])])
ALL_ZERO = long_table([("a", [0, 0]), ("b", [0, 0]), ("c", [0, 0])])


def check_estimate(exe, warpbreaks):
    code, out, err = run(exe, ["estimate", "--json", warpbreaks])
    j = json.loads(out) if code == 0 else {}
    interval = j.get("interval") or {}
    check("estimate json: interval around theta at 0.95",
          code == 0 and interval.get("level") == 0.95
          and 0 < interval["lower"] < j["theta"] < interval["upper"]
          and j["test"]["lr"] > 0 and 0 < j["test"]["p"] < 0.5
          and abs(j["test"]["lr"] - 2 * (j["log_likelihood"] - j["poisson_log_likelihood"])) < 1e-9,
          out + err)
    code, out99, err = run(exe, ["estimate", "--json", "--level", "0.99", warpbreaks])
    wide = json.loads(out99)["interval"] if code == 0 else {}
    check("estimate --level 0.99: a wider interval",
          code == 0 and wide["level"] == 0.99 and wide["lower"] < interval.get("lower", 0)
          and wide["upper"] > interval.get("upper", 0), out99 + err)

    # Text and JSON carry the same numbers.
    code, text, err = run(exe, ["estimate", warpbreaks])
    fields = dict(line.split(None, 1) for line in text.splitlines()[5:] if line.strip())
    check("estimate text: the same numbers as JSON",
          code == 0 and float(fields["lower"]) == interval.get("lower")
          and float(fields["upper"]) == interval.get("upper")
          and float(fields["lr"]) == j["test"]["lr"] and float(fields["p"]) == j["test"]["p"],
          text + err)

    # An open upper end: +inf in text with its reason, null inside the
    # interval object in JSON.
    code, out, err = run(exe, ["estimate", "--json", "-"], OPEN_UPPER)
    j = json.loads(out) if code == 0 else {}
    check("open upper end: JSON upper null, a finite estimate, LR below the cut",
          code == 0 and j["outcome"] == "estimate" and j["interval"]["upper"] is None
          and 0 < j["interval"]["lower"] < j["theta"] and j["test"]["lr"] < 3.84, out + err)
    code, text, err = run(exe, ["estimate", "-"], OPEN_UPPER)
    check("open upper end: text says inf and why",
          code == 0 and re.search(r"^upper +inf \(the profile stays within the cut", text, re.M),
          text + err)

    code, out, err = run(exe, ["estimate", "--json", "-"], POISSON)
    j = json.loads(out) if code == 0 else {}
    check("no overdispersion: [lower, inf), LR 0, p 1",
          code == 0 and j["outcome"] == "no-overdispersion" and j["interval"]["lower"] > 0
          and j["interval"]["upper"] is None and j["test"] == {"lr": 0, "p": 1}
          and j["log_likelihood"] == j["poisson_log_likelihood"], out + err)

    # The MLE has no test where there is no information; the library's
    # method keeps LR 0, p 1 there, as it always gave.
    for method, test in (("mle", None), ("library", {"lr": 0, "p": 1})):
        code, out, err = run(exe, ["estimate", "--json", "--method", method, "-"], ALL_ZERO)
        j = json.loads(out) if code == 0 else {}
        check(f"no information ({method}): no interval, test {test}",
              code == 0 and j["outcome"] == "no-information" and j["interval"] is None
              and j["test"] == test, out + err)
    code, text, err = run(exe, ["estimate", "-"], ALL_ZERO)
    check("no information: text says there is no interval",
          code == 0 and re.search(r"^interval +none \(the data say nothing about dispersion",
                                  text, re.M) and re.search(r"^lr +nan$", text, re.M), text + err)


def check_bad_levels(exe, warpbreaks, matrix, design, work):
    commands = [["estimate", warpbreaks], ["profile", warpbreaks, "-o", os.path.join(work, "x.svg")],
                ["batch", matrix, "--design", design, "--interval"]]
    for command in commands:
        for level in ["0", "1", "1.5", "-0.1", "nan"]:
            code, out, err = run(exe, command + ["--level", level])
            check(f"{command[0]} --level {level}: bad usage",
                  code == 2 and out == "" and
                  "--level: expected a number between 0 and 1 (both excluded), found" in err,
                  f"exit {code}\n{out}{err}")
        code, out, err = run(exe, command + ["--level", "high"])
        check(f"{command[0]} --level high: bad usage", code == 2 and out == "", f"exit {code}\n{err}")
    check("no svg written on bad usage", not os.path.exists(os.path.join(work, "x.svg")))


def check_batch(exe, matrix, design, work):
    code1, out1, err1 = run(exe, ["batch", matrix, "--design", design, "--interval", "--threads", "1"])
    code4, out4, err4 = run(exe, ["batch", matrix, "--design", design, "--interval", "--threads", "4"])
    check("batch --interval: the same bytes at 1 and 4 threads", code1 == 0 and out1 == out4,
          err1 + err4)
    lines = out1.splitlines()
    check("batch --interval: header", lines and lines[0] == "id\ttheta\tdispersion\tse\toutcome\tlower\tupper\tlr\tp",
          out1[:200])
    code, plain, err = run(exe, ["batch", matrix, "--design", design])
    check("batch --interval: the first five columns as without it",
          code == 0 and ["\t".join(l.split("\t")[:5]) for l in lines] == plain.splitlines(), err)

    # Each row as estimate gives it for that row's long table.
    samples = open(matrix, encoding="utf-8").readline().rstrip("\n").split("\t")[1:]
    group_of = dict(l.rstrip("\n").split("\t")[:2] for l in open(design, encoding="utf-8")
                    if l.strip() and not l.startswith("sample"))
    rows = [l.rstrip("\n").split("\t") for l in open(matrix, encoding="utf-8")][1:]
    for row, line in zip(rows[:6], lines[1:7]):
        table = "".join(f"{group_of[s]},{y}\n" for s, y in zip(samples, row[1:])).encode()
        code, out, err = run(exe, ["estimate", "--json", "-"], table)
        j = json.loads(out)
        ours = [float(x) for x in line.split("\t")[5:]]
        interval = j["interval"] or {"lower": float("nan"), "upper": float("nan")}
        theirs = [interval["lower"], float("inf") if interval["upper"] is None else interval["upper"],
                  j["test"]["lr"] if j["test"] else float("nan"),
                  j["test"]["p"] if j["test"] else float("nan")]
        same = all(a == b or (a != a and b != b) for a, b in zip(ours, theirs))
        check(f"batch row {row[0]}: the interval and test of estimate", same,
              f"batch {ours}\nestimate {theirs}")


def check_profile(exe, warpbreaks, work, rsvg):
    cases = [("warpbreaks", [warpbreaks], b"", ["L, M, H", "warpbreaks.csv"]),
             ("open upper end", ["-"], OPEN_UPPER, ["upper \u2192 \u221e"]),
             ("no overdispersion", ["-"], POISSON, ["\u03b8\u0302 = \u221e", "upper \u2192 \u221e"])]
    for name, args, stdin, wanted in cases:
        svg_path = os.path.join(work, name.replace(" ", "_") + ".svg")
        code, out, err = run(exe, ["profile"] + args + ["-o", svg_path], stdin)
        ok = code == 0 and out == "" and os.path.exists(svg_path)
        check(f"profile {name}: written", ok, f"exit {code}\n{out}{err}")
        if not ok:
            continue
        svg = open(svg_path, encoding="utf-8").read()
        try:
            xml.dom.minidom.parseString(svg.encode("utf-8"))
            well_formed = True
        except Exception as e:  # noqa: BLE001 -- any parse error is the failure
            well_formed, svg = False, f"{svg}\n{e}"
        check(f"profile {name}: well-formed SVG with its labels",
              well_formed and all(w in svg for w in wanted), svg[:2000])
        if rsvg:
            png = svg_path[:-4] + ".png"
            p = subprocess.run([rsvg, svg_path, "-o", png], capture_output=True)
            check(f"profile {name}: renders to PNG",
                  p.returncode == 0 and os.path.getsize(png) > 10000, p.stderr.decode())

    # To standard output without -o.
    code, out, err = run(exe, ["profile", warpbreaks])
    check("profile to standard output", code == 0 and out.startswith("<?xml") and out.endswith("</svg>\n"),
          err)

    # No interval, no picture: exit 1, said why, nothing written.
    svg_path = os.path.join(work, "zero.svg")
    code, out, err = run(exe, ["profile", "-", "-o", svg_path], ALL_ZERO)
    check("profile of all-zero counts: an error, no file",
          code == 1 and "no profile to draw: the data say nothing about dispersion" in err
          and not os.path.exists(svg_path)
          and not any(f.startswith(".zero.svg") for f in os.listdir(work)), f"exit {code}\n{err}")

    # -o over the data is refused before anything is written.
    copy = os.path.join(work, "data.csv")
    shutil.copy(warpbreaks, copy)
    before = open(copy, "rb").read()
    code, out, err = run(exe, ["profile", copy, "-o", copy])
    check("profile -o over the data: refused, the data intact",
          code == 2 and open(copy, "rb").read() == before, f"exit {code}\n{err}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("quorvane")
    ap.add_argument("--examples", required=True)
    ap.add_argument("--rsvg-convert", default=shutil.which("rsvg-convert"))
    a = ap.parse_args()
    exe = os.path.abspath(a.quorvane)
    warpbreaks = os.path.join(a.examples, "warpbreaks.csv")
    matrix = os.path.join(a.examples, "counts.tsv")
    design = os.path.join(a.examples, "design.tsv")
    if not a.rsvg_convert:
        print("note: rsvg-convert not found (Debian librsvg2-bin): the SVGs are checked as XML only")
    with tempfile.TemporaryDirectory() as work:
        check_estimate(exe, warpbreaks)
        check_bad_levels(exe, warpbreaks, matrix, design, work)
        check_batch(exe, matrix, design, work)
        check_profile(exe, warpbreaks, work, a.rsvg_convert)
    print(f"{len(FAILURES)} failed" + (": " + ", ".join(FAILURES) if FAILURES else ""))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
