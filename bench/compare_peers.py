#!/usr/bin/env python3
"""Times the Python-side tools on the data sets of compare_peers.R and prints
the side-by-side table of every tool, R's included (DIR/r.tsv).

usage: compare_peers.py DIR LIBRARY CLI REPO

Tools: the Python host quorvane.theta_ml (the package installed in the Python
that runs this), by maximum likelihood and with method="library" where it has
the choice; the command-line host `CLI estimate --json FILE` (one process per
estimate, so the time includes starting the program, reading the file and the
profile interval), by either --method where it has them; statsmodels'
NegativeBinomial (NB2) on group indicators, whose fitted means are the group
means and whose alpha is 1/theta. Interleaved repetitions, medians
(QUORVANE_BENCH_REPS, default 5). Needs Debian's /usr/bin/python3 for
numpy and statsmodels; a missing tool is reported and its rows left out.
"""
import csv
import math
import statistics
import os
import subprocess
import sys
import time
import warnings

directory, library, cli, repo = sys.argv[1:5]
os.environ["QUORVANE_LIBRARY"] = library  # for the command line

SHAPES = [(n, m) for m in (1, 10, 100, 1000, 10000, 100000) for n in (12, 99, 999)]
REPS = int(os.environ.get("QUORVANE_BENCH_REPS", "5"))


def data_file(n, m):
    return os.path.join(directory, "data_n%d_mean%g.csv" % (n, m))


def read(n, m):
    groups, counts = [], []
    with open(data_file(n, m)) as f:
        for row in csv.DictReader(f):
            groups.append(row["group"])
            counts.append(int(row["count"]))
    return counts, groups


def calls_for(f):
    """Calls per batch: doubled until a batch lasts 20 ms."""
    calls = 1
    while True:
        t0 = time.perf_counter()
        for _ in range(calls):
            f()
        if time.perf_counter() - t0 >= 0.02 or calls >= 1 << 20:
            return calls
        calls *= 2


try:
    import quorvane
    import inspect
    host_methods = "method" in inspect.signature(quorvane.theta_ml).parameters
except Exception as e:  # noqa: BLE001 - any failure means the host is unusable
    quorvane = None
    host_methods = False
    print("compare_peers: the Python host is unavailable (%s); its rows are skipped" % e,
          file=sys.stderr)
try:
    import numpy as np
    import statsmodels.api as sm
except ImportError as e:
    sm = None
    print("compare_peers: statsmodels is missing (%s; Debian: python3-statsmodels, run "
          "with /usr/bin/python3); its rows are skipped" % e, file=sys.stderr)
if not os.access(cli, os.X_OK):
    print("compare_peers: no command-line host at %s; its rows are skipped" % cli, file=sys.stderr)
    cli = None
cli_methods = cli is not None and "--method" in subprocess.run(
    [cli, "estimate", "--help"], capture_output=True, text=True).stdout


def theta_of_json(out):
    value = out.split('"theta":')[1].split(",")[0].strip()
    return math.nan if value == "null" else float(value)


def tools_for(n, m):
    """name -> function returning theta, for one data set."""
    counts, groups = read(n, m)
    tools = {}
    if quorvane is not None:
        if host_methods:
            tools["Python quorvane.theta_ml"] = lambda: quorvane.theta_ml(counts, groups).theta
            tools["Python quorvane.theta_ml library"] = \
                lambda: quorvane.theta_ml(counts, groups, method="library").theta
        else:
            tools["Python quorvane.theta_ml library"] = lambda: quorvane.theta_ml(counts, groups).theta
    if cli is not None:
        path = data_file(n, m)
        for method in (("mle", "library") if cli_methods else ("library",)):
            extra = ["--method", method] if cli_methods else []
            name = "CLI quorvane estimate" + (" library" if method == "library" else "")
            tools[name] = (lambda extra=extra: theta_of_json(subprocess.run(
                [cli, "--library", library, "estimate", "--json", *extra, path],
                check=True, capture_output=True, text=True).stdout))
    if sm is not None:
        y = np.asarray(counts, dtype=float)
        labels = sorted(set(groups))
        x = np.column_stack([[1.0 if g == lab else 0.0 for g in groups] for lab in labels])
        # Started at the group means' logs and alpha = 1, as its default
        # start (a Poisson fit) overflows at large means and stops far off.
        start = np.array([math.log(max(y[x[:, k] > 0].mean(), 1e-3)) for k in range(3)] + [1.0])

        def fit():
            with warnings.catch_warnings(), np.errstate(all="ignore"):
                warnings.simplefilter("ignore")
                res = sm.NegativeBinomial(y, x, loglike_method="nb2").fit(
                    start_params=start, disp=0, maxiter=200)
            return 1.0 / res.params[-1]
        tools["Python statsmodels NegativeBinomial"] = fit
    return tools


# Interleaved: every repetition times every tool on every shape, the tools
# of a shape in a random order; the median of REPS batches stands.
import random  # noqa: E402
random.seed(1)
prepared = {}
for n, m in SHAPES:
    tools = tools_for(n, m)
    prepared[(n, m)] = {name: (f, f(), calls_for(f)) for name, f in tools.items()}
times = {key: {name: [] for name in tools} for key, tools in prepared.items()}
for _ in range(REPS):
    for key, tools in prepared.items():
        for name in random.sample(list(tools), len(tools)):
            f, _theta, calls = tools[name]
            t0 = time.perf_counter()
            for _ in range(calls):
                f()
            times[key][name].append((time.perf_counter() - t0) / calls)
rows = [(n, m, name, statistics.median(times[(n, m)][name]), prepared[(n, m)][name][1])
        for (n, m) in SHAPES for name in prepared[(n, m)]]

r_rows = []
try:
    with open(os.path.join(directory, "r.tsv")) as f:
        for row in csv.DictReader(f, delimiter="\t"):
            if row["mean"] == "NA":
                continue  # the six huge counts: R only
            r_rows.append((int(row["n"]), float(row["mean"]), row["tool"],
                           float(row["seconds"]), float(row["theta"])))
except FileNotFoundError:
    print("compare_peers: no R results (%s/r.tsv)" % directory, file=sys.stderr)

table = {}
for n, m, tool, sec, theta in r_rows + rows:
    table.setdefault((n, float(m)), {})[tool] = (sec, theta)

# One line a shape: the figures docs/performance.md records; the R table
# (compare_peers.R's) has the long data sets and the huge counts too.
cols = [("R mle", "R mle"), ("R library", "R lib"), ("R MASS", "MASS"), ("R glmGamPoi", "glmGamPoi"),
        ("Python quorvane.theta_ml", "Py mle"), ("Python quorvane.theta_ml library", "Py lib"),
        ("Python statsmodels NegativeBinomial", "statsm."),
        ("CLI quorvane estimate", "CLI mle"), ("CLI quorvane estimate library", "CLI lib")]
print("\nall front ends, microseconds per estimate (medians of %d interleaved repetitions for "
      "Python and the CLI); last column: fastest R peer / R mle" % REPS)
print("%5s %7s " % ("n", "mean") + " ".join("%9s" % c[1] for c in cols) + " %9s" % "peer/mle")
for (n, m), tools in sorted(table.items(), key=lambda kv: (kv[0][1], kv[0][0])):
    cells = " ".join("%9.1f" % (tools[c[0]][0] * 1e6) if c[0] in tools else "%9s" % "-" for c in cols)
    faster = min((tools[p][0] for p in ("R MASS", "R glmGamPoi") if p in tools), default=None)
    ratio = "%9.2f" % (faster / tools["R mle"][0]) if faster and "R mle" in tools else "%9s" % "-"
    print("%5d %7g " % (n, m) + cells + " " + ratio)
