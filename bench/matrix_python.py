#!/usr/bin/python3
"""Times quorvane.theta_ml on a count matrix held in numpy against the
command line's `quorvane batch` on the same matrix as a file.

    build/python-bench/venv/bin/python bench/matrix_python.py \\
        --quorvane build/bench-cli/quorvane [--rows 20000] [--runs 5]

The matrix is the batch benchmark's (bench/batch/generate_matrix.py: 12
samples in three groups, group means 0.5 to 1,000, theta 0.1 to 100),
written once to a TSV file. `quorvane batch --threads 1` is timed as a
whole program, reading the file and writing its TSV; theta_ml is timed from
the matrix already in memory as an int64 numpy array (reading a file is not
the package's work), at one thread and on all cores, and a Python loop of
single estimates over the rows (what a user without the matrix path would
write) once. Beside them: statsmodels' NegativeBinomial (NB2 on the group
indicators, what a Python user would otherwise fit) on the first --peer-rows
rows, once, and the cost of one theta_ml call on 12 counts of mean 1 above
the core's own time (the matrix path's time per row on 20,000 copies of
those counts). Every figure is the median of --runs runs, wall time. Before
timing, the package's thetas, dispersions and SEs are checked to be the
batch's, bit for bit.

Run it with a Python in which the package is installed (for example the
venv that `pip install --no-build-isolation ./bindings/python` went into).
"""
import argparse
import os
import platform
import statistics
import subprocess
import sys
import tempfile
import time
import warnings

import numpy as np

import quorvane

try:
    import statsmodels.api as sm
except ImportError:  # the peer is optional
    sm = None

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "batch", "generate_matrix.py")


def median_time(runs, f):
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        f()
        times.append(time.perf_counter() - t0)
    return statistics.median(times)


def machine():
    model = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    load = " ".join(open("/proc/loadavg").read().split()[:3]) if os.path.exists("/proc/loadavg") else "?"
    return f"{model}, {os.cpu_count()} cores, load average {load}"


def commit():
    try:
        return subprocess.run(["git", "-C", HERE, "rev-parse", "--short", "HEAD"],
                              capture_output=True, text=True, check=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "?"


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--quorvane", required=True, help="the quorvane program (a Release build)")
    p.add_argument("--rows", type=int, default=20_000)
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--data", help="folder for the matrix file (default: a temporary one)")
    p.add_argument("--peer-rows", type=int, default=200,
                   help="rows statsmodels fits (it takes milliseconds a row)")
    a = p.parse_args()

    folder = a.data or tempfile.mkdtemp(prefix="quorvane-matrix-")
    os.makedirs(folder, exist_ok=True)
    data = os.path.join(folder, f"nb_{a.rows}x12.tsv")
    if not os.path.exists(data):
        subprocess.run([sys.executable, GENERATOR, "--rows", str(a.rows), "--samples", "12",
                        "-o", data], check=True)
    groups = subprocess.run([sys.executable, GENERATOR, "--samples", "12", "--print-groups"],
                            capture_output=True, text=True, check=True).stdout.strip()
    group_list = groups.split(",")
    batch_out = os.path.join(folder, "batch.tsv")
    batch = [a.quorvane, "batch", data, "--groups", groups, "--threads", "1", "-o", batch_out]

    m = np.loadtxt(data, dtype=np.int64, skiprows=1, usecols=range(1, 13), ndmin=2)

    # The same bits first, so the figures compare the same work.
    subprocess.run(batch, check=True)
    expected = np.loadtxt(batch_out, dtype=str, skiprows=1, ndmin=2)
    fits = quorvane.theta_ml(m, group_list, threads=1)
    for column, got in ((1, fits.theta), (2, fits.dispersion), (3, fits.se)):
        want = np.array([float(x) for x in expected[:, column]])
        got = np.asarray(got, dtype=float)
        # Bit for bit, but any NaN (no information, no standard error) for any NaN.
        same = (got.view(np.uint64) == want.view(np.uint64)) | (np.isnan(got) & np.isnan(want))
        if not same.all():
            sys.exit("matrix_python: theta_ml and quorvane batch disagree")
    if not np.array_equal(fits.outcome, expected[:, 4]):
        sys.exit("matrix_python: theta_ml and quorvane batch disagree on outcomes")

    t_batch = median_time(a.runs, lambda: subprocess.run(batch, check=True))
    t_one = median_time(a.runs, lambda: quorvane.theta_ml(m, group_list, threads=1))
    t_all = median_time(a.runs, lambda: quorvane.theta_ml(m, group_list, threads=0))
    rows = m.tolist()
    t_loop = median_time(1, lambda: [quorvane.theta_ml(r, group_list) for r in rows])

    # One estimate on 12 counts of mean 1, and the same counts as every row
    # of a matrix: the matrix path's time per row is the core's and the
    # library's work alone, so the difference is the cost of one call.
    small = np.random.default_rng(20261224).poisson(1.0, 12).tolist()
    copies = np.array([small] * a.rows, dtype=np.int64)
    calls = 20_000
    t_call = median_time(a.runs, lambda: [quorvane.theta_ml(small, group_list)
                                          for _ in range(calls)]) / calls
    t_row = median_time(a.runs, lambda: quorvane.theta_ml(copies, group_list, threads=1)) / a.rows

    t_peer = None
    if sm is not None:
        x = np.repeat(np.eye(3), 4, axis=0)
        peer_rows = m[: a.peer_rows].astype(np.float64)

        def peer():
            with warnings.catch_warnings(), np.errstate(all="ignore"):
                warnings.simplefilter("ignore")
                for r in peer_rows:
                    sm.NegativeBinomial(r, x, loglike_method="nb2").fit(disp=0, maxiter=200)
        t_peer = median_time(1, peer) / len(peer_rows)

    print(f"machine                               {machine()}")
    print(f"commit                                {commit()}, Python {platform.python_version()}, "
          f"numpy {np.__version__}")
    print(f"matrix                                {m.shape[0]} x {m.shape[1]} ({data})")
    print(f"quorvane batch --threads 1            {t_batch:.3f} s (the whole program)")
    print(f"theta_ml(matrix, threads=1)           {t_one:.3f} s")
    print(f"theta_ml(matrix, threads=0)           {t_all:.3f} s")
    print(f"loop of theta_ml over rows            {t_loop:.3f} s (one run)")
    if t_peer is not None:
        print(f"statsmodels NegativeBinomial per row  {t_peer * 1e3:.2f} ms ({a.peer_rows} rows; "
              f"{t_peer * m.shape[0]:.0f} s for the matrix)")
    print(f"one theta_ml call, 12 counts mean 1   {t_call * 1e6:.2f} us "
          f"({t_row * 1e6:.2f} us a row in the matrix path: {(t_call - t_row) * 1e6:.2f} us above)")
    print(f"theta_ml 1 thread / batch 1 thread    {t_one / t_batch:.2f} (goal: at most 1.3)")


if __name__ == "__main__":
    main()
