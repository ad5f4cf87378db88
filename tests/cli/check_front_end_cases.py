#!/usr/bin/env python3
"""The command line against tests/fixtures/front_end_cases.tsv, which the
host core's, R's and Python's tests read too: each case as a long table
through `quorvane estimate --json` must give the fixture's group order,
sizes, means, and by each method (`--method library`: the columns theta ...
p; `--method mle` and the default: mle_theta ... mle_p) the theta, standard
error, outcome, 95% profile interval and likelihood-ratio test, bit for bit
(the JSON's numbers are shortest round-trip decimals, so equal floats mean
equal bits), and name the method it used.

And against tests/fixtures/bad_inputs.tsv, which they read too: a row with
an option gives its value to the command line's option (theta: `score
--theta`, threads: `batch --threads`, level: `estimate --level`, order:
`estimate --order`), which must exit 2 with exactly "quorvane: --OPTION: "
and the row's message; a row of bad data must exit 1 with the row's message
after the host's own name for the place ("counts, observation 2: "), since
the command line names the place by file, line and column instead.

    check_front_end_cases.py QUORVANE FIXTURES_DIR [--library LIB] [--emulator 'wine']

Under an emulator (Wine) each case runs by the two methods named, not also
by the default, to keep the emulator's starts few.
"""
import argparse
import json
import math
import os
import sys

from cli_harness import run_process, same_float, set_emulator, PREFIX


def expected_float(text):
    return float(text) if text in ("inf", "-inf", "nan") else float.fromhex(text)


same = same_float


def check(program, env, c, method, prefix):
    counts, groups = c["counts"].split(","), c["groups"].split(",")
    table = "group,count\n" + "".join(f"{g},{y}\n" for g, y in zip(groups, counts))
    command = ["estimate", "--json", "-"]
    if method:
        command += ["--method", method]
    run = run_process(program, command, input=table.encode(), env=env)
    if run.returncode != 0:
        return [f"exit {run.returncode}: {run.stderr.decode(errors='replace')}"]
    problems = []
    j = json.loads(run.stdout)
    got = {
        "labels_in_order": ",".join(g["name"] for g in j["groups"]),
        "sizes": ",".join(str(g["size"]) for g in j["groups"]),
        prefix + "outcome": j["outcome"],
    }
    for key, value in got.items():
        if value != c[key]:
            problems.append(f"{key} {value!r}, expected {c[key]!r}")
    if j["method"] != (method or "mle"):
        problems.append(f"method {j['method']!r}")
    means = [math.nan if g["mean"] is None else float(g["mean"]) for g in j["groups"]]
    for got_mean, want in zip(means, c["means"].split(",")):
        if not same(got_mean, expected_float(want)):
            problems.append(f"mean {got_mean!r}, expected {want}")
    # JSON has no inf: theta is null there, and the outcome says which (the
    # MLE's no-information has no theta at all).
    theta = math.nan if j["theta"] is None else float(j["theta"])
    if j["theta"] is None and (j["outcome"] == "no-overdispersion" or
                               (j["outcome"] == "no-information" and j["method"] == "library")):
        theta = math.inf
    se = math.nan if j["se"] is None else float(j["se"])
    interval = j.get("interval")
    lower = math.nan if interval is None or interval["lower"] is None else float(interval["lower"])
    upper = (math.nan if interval is None else
             math.inf if interval["upper"] is None else float(interval["upper"]))
    test = j["test"] or {"lr": None, "p": None}
    lr = math.nan if test["lr"] is None else float(test["lr"])
    pv = math.nan if test["p"] is None else float(test["p"])
    for name, value in (("theta", theta), ("se", se), ("lower", lower), ("upper", upper),
                        ("lr", lr), ("p", pv)):
        if not same(value, expected_float(c[prefix + name])):
            problems.append(f"{prefix}{name} {value!r} ({float.hex(value)}), "
                            f"expected {c[prefix + name]}")
    return problems


USAGE_TAIL = "\nRun with --help for more information.\n"


def check_bad_input(program, env, c):
    counts, groups = c["counts"].split(","), c["groups"].split(",")
    table = "group,count\n" + "".join(f"{g},{y}\n" for g, y in zip(groups, counts))
    option, value = c.get("option", ""), c.get("value", "")
    if c["method"] not in ("mle", "library"):
        option, value = "method", c["method"]
    if option == "theta":
        command = ["score", "--theta", value, "-"]
    elif option == "threads":
        table = ("id," + ",".join(f"s{i}" for i in range(len(counts))) + "\n" +
                 "row," + ",".join(counts) + "\n")
        command = ["batch", "-", "--groups", ",".join(groups), "--threads", value]
    elif option == "level":
        command = ["estimate", "--level", value, "-"]
    elif option == "order":
        command = ["estimate", "--order", value, "-"]
    elif option == "method":
        command = ["estimate", "--method", value, "-"]
    elif option:
        return [f"unknown option {option!r}"]
    else:
        command = ["estimate", "--json", "-"]
    if not option and len(counts) != len(groups):
        return None  # a long table pairs each count with its label on its line
    run = run_process(program, command, input=table.encode(), env=env)
    err = run.stderr.decode(errors="replace").replace("\r\n", "\n")  # Windows' console line ends
    if option == "method":  # the host names the option itself
        want = f"quorvane: --{c['message']}{USAGE_TAIL}"
        ok = run.returncode == 2 and err == want
    elif option:
        want = f"quorvane: --{option}: {c['message']}{USAGE_TAIL}"
        ok = run.returncode == 2 and err == want
    else:
        want = ": " + c["message"].split(": ", 1)[1] + "\n"
        ok = run.returncode == 1 and err.startswith("quorvane: ") and err.endswith(want)
    if ok and run.stdout == b"":
        return []
    return [f"exit {run.returncode}, stdout {run.stdout[:80]!r}, stderr {err!r}, expected {want!r}"]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("program")
    p.add_argument("fixtures")
    p.add_argument("--library")
    p.add_argument("--emulator", default="", help="a command list joined by ';', e.g. 'wine'")
    args = p.parse_args()
    set_emulator(args.emulator)
    env = dict(os.environ)
    if args.library:
        env["QUORVANE_LIBRARY"] = args.library
    with open(os.path.join(args.fixtures, "front_end_cases.tsv"), encoding="utf-8") as f:
        header = f.readline().rstrip("\n").split("\t")
        cases = [dict(zip(header, line.rstrip("\n").split("\t"))) for line in f if line.strip()]
    failures = 0
    runs = 0
    for c in cases:
        methods = ((None, "mle_"), ("mle", "mle_"), ("library", ""))
        for method, prefix in methods[1:] if PREFIX else methods:
            problems = check(args.program, env, c, method, prefix)
            status = "ok" if not problems else "FAIL: " + "; ".join(problems)
            print(f"{c['name']} ({method or 'default'}): {status}")
            failures += bool(problems)
            runs += 1
    with open(os.path.join(args.fixtures, "bad_inputs.tsv"), encoding="utf-8") as f:
        header = f.readline().rstrip("\n").split("\t")
        bad = [dict(zip(header, line.rstrip("\n").split("\t"))) for line in f if line.strip()]
    for c in bad:
        problems = check_bad_input(args.program, env, c)
        if problems is None:
            print(f"bad input {c['name']}: not a long table's case")
            continue
        print(f"bad input {c['name']}: " + ("ok" if not problems else "FAIL: " + "; ".join(problems)))
        failures += bool(problems)
        runs += 1
    print(f"front-end cases: {runs - failures} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
