#!/usr/bin/env python3
"""Drives the quorvane executable through its commands.

  check_cli.py QUORVANE --data DIR --examples DIR [--library PATH]

Checks, each as a named case so that a failure says what broke:
  - the outputs on fixtures, text and JSON, byte for byte;
  - every class of bad input and bad usage: its exit code, its message on
    stderr and an empty stdout (nothing that looks like a result);
  - a public data set against an independent reference;
  - batch equal to estimate row by row, and the same bytes at 1 and at many
    threads.
Only the standard library is used.
"""
import argparse
import gzip
import json
import math
import os
import random
import re
import subprocess
import sys
import shutil
import tempfile
import xml.etree.ElementTree as ET
import zlib

from cli_harness import check, finish, run, run_process


# R's MASS, on R's warpbreaks data (breaks ~ tension, 54 looms in 3 groups):
#   library(MASS)
#   f <- glm.nb(breaks ~ tension, data = warpbreaks,
#               control = glm.control(epsilon = 1e-12, maxit = 100))
#   print(f$theta, digits = 17); print(f$SE.theta, digits = 17)
# (R 4.2.2, MASS 7.3-58.2, Debian 12). glm.nb maximises over theta with the
# group means at their maximum-likelihood values, which for one factor are
# the sample means, so its theta is the root of the score: 7.5e-15 relative
# from the root computed at 40 digits with mpmath (9.15502936194090387...).
# Its SE.theta (2.2980170888832259) is 8.5e-8 relative from 1/sqrt of the
# observed information at the root, 2.29801728394087298 (mpmath, 40 digits:
# trigamma sums), so the SE is checked against that.
WARPBREAKS_THETA = 9.1550293619408354
WARPBREAKS_SE_THETA = 2.29801728394087298

def gz(text, cut=None, flip=None):
    """gzip-compressed bytes of the text, cut to `cut` bytes or with the
    byte at `flip` changed."""
    data = bytearray(gzip.compress(text.encode(), mtime=0))
    if flip is not None:
        data[flip] ^= 0x55
    return bytes(data[:cut])


# Bad data: exit 1, the message (a regular expression over stderr), no stdout.
# The input (text or bytes) is written to the argument starting with "in." in
# a scratch folder, or given on standard input where the file is "-".
COUNT = "expected a whole number from 0 to 2147483647, found"
BAD_DATA = [
    ("not_an_integer", ["estimate", "in.csv"], "A,1\nB,2.5\nC,3\n",
     rf"^quorvane: in\.csv:2:3: {COUNT} 2\.5 \(not a whole number\)\n$"),
    ("negative_count", ["estimate", "in.csv"], "A,1\nB,-2\nC,3\n",
     rf"^quorvane: in\.csv:2:3: {COUNT} -2 \(negative\)\n$"),
    ("count_above_int32", ["estimate", "in.csv"], "A,1\nB,2\nC,2147483648\n",
     rf"^quorvane: in\.csv:3:3: {COUNT} 2147483648 \(larger than 2147483647\)\n$"),
    ("count_1e400", ["estimate", "in.csv"], "A,1\nB,1e400\nC,3\n",
     rf"^quorvane: in\.csv:2:3: {COUNT} 1e400 \(larger than 2147483647\)\n$"),
    ("count_not_whole_in_its_digits", ["estimate", "in.csv"], "A,1\nB,2147483646.0000000001\nC,3\n",
     rf"^quorvane: in\.csv:2:3: {COUNT} 2147483646\.0000000001 \(not a whole number\)\n$"),
    # A first line is a header only when it cannot be data.
    ("missing_count_on_first_line", ["estimate", "in.csv"], "A,NA\nB,2\nC,3\n",
     rf"^quorvane: in\.csv:1:3: {COUNT} NA \(missing\)\n$"),
    ("european_csv_without_header", ["estimate", "in.csv"], "L;2,0\nM;3,5\nH;1,0\n",
     r"^quorvane: in\.csv:1: expected one delimiter that splits the lines \(or --delimiter\), "
     r"found lines that split alike at ',' and ';'\n$"),
    ("several_columns_none_chosen", ["estimate", "in.csv"], '"","breaks","tension"\n"1",26,"L"\n',
     r"^quorvane: in\.csv:1: expected 2 fields \(group,count\), found 3 \(pick two with --group and --count\)\n$"),
    # --no-header: line 1 is data, so a header there is a bad count.
    ("header_said_absent", ["estimate", "--no-header", "in.csv"], "group,count\nA,1\nB,2\nC,3\n",
     rf"^quorvane: in\.csv:1:7: {COUNT} 'count' \(not a number\)\n$"),
    ("column_not_in_header", ["estimate", "--group", "tension", "--count", "n", "in.csv"],
     "breaks,tension\n26,L\n",
     r"^quorvane: in\.csv:1: expected a column named 'n' \(--count\) in the header, found 'breaks', 'tension'\n$"),
    ("line_over_the_limit", ["estimate", "--max-line-bytes", "10", "in.csv"], "A,1\nB,12345678901\nC,3\n",
     r"^quorvane: in\.csv:2: expected a line of at most 10 bytes \(--max-line-bytes\), found a longer one\n$"),
    ("file_name_escaped", ["estimate", "in.\x1b[2J\nx.csv"], "A,x\nB,1.5\nC,3\n",
     rf"^quorvane: in\.\\x1B\[2J\\x0Ax\.csv:2:3: {COUNT} 1\.5 \(not a whole number\)\n$"),
    ("missing_file_name_escaped", ["estimate", "no\x1b[2J.csv"], None,
     r"^quorvane: cannot open 'no\\x1B\[2J\.csv': .+\n$"),
    ("gzip_truncated", ["estimate", "in.csv.gz"], gz("A,1\nB,2\nC,3\n" * 50, cut=-6),
     r"^quorvane: in\.csv\.gz: expected an undamaged gzip stream, found a damaged one: cut short \(truncated\)\n$"),
    ("gzip_corrupt", ["batch", "in.tsv.gz", "--groups", "a,b,c"], gz("id\ts1\ts2\ts3\ng1\t1\t2\t3\n", flip=14),
     r"^quorvane: in\.tsv\.gz: expected an undamaged gzip stream, found a damaged one: .+\n$"),
    ("gzip_truncated_stdin", ["batch", "-", "--groups", "a,b,c"], gz("id\ts1\ts2\ts3\ng1\t1\t2\t3\n", cut=-4),
     r"^quorvane: <stdin>: expected an undamaged gzip stream, found a damaged one: cut short \(truncated\); any output before this message is incomplete\n$"),
    ("gz_name_without_gzip_data", ["estimate", "in.csv.gz"], "A,1\nB,2\nC,3\n",
     r"^quorvane: in\.csv\.gz: expected gzip data \(the name ends in \.gz\), found other data\n$"),
    ("two_groups", ["estimate", "in.csv"], "A,1\nB,2\n",
     r"^quorvane: in\.csv: expected exactly 3 groups, found 2 \('A', 'B'\)\n$"),
    ("four_groups", ["score", "--theta", "1", "in.csv"], "A,1\nB,2\nC,3\nD,4\n",
     r"^quorvane: in\.csv:4:1: expected exactly 3 groups .*, found a fourth, 'D'\n$"),
    *((f"group_not_in_order_{option[2:]}", ["estimate", option, "A,B,C", "in.csv"], "A,1\nB,2\nX,3\n",
       r"^quorvane: in\.csv:3:1: expected one of the groups 'A', 'B', 'C', found 'X'\n$")
      for option in ("--order", "--groups")),
    ("empty_input", ["estimate", "in.csv"], "",
     r"^quorvane: in\.csv: expected rows of group and count, found no data\n$"),
    ("empty_stdin", ["estimate"], None,
     r"^quorvane: <stdin>: expected rows of group and count, found no data\n$"),
    ("unreadable_file", ["estimate", "missing.csv"], None,
     r"^quorvane: cannot open 'missing\.csv': .+\n$"),
    ("ragged_matrix_row", ["batch", "in.tsv", "--groups", "a,b,c"], "id\ts1\ts2\ts3\ng1\t1\t2\n",
     r"^quorvane: in\.tsv:2: row 'g1': expected 4 fields \(an ID and 3 counts\), found 3\n$"),
    ("matrix_bad_count", ["batch", "in.tsv", "--groups", "a,b,c"], "id\ts1\ts2\ts3\ng1\t1\tx\t2\n",
     rf"^quorvane: in\.tsv:2:6: row 'g1': {COUNT} 'x' \(not a number\)\n$"),
    ("duplicate_sample", ["batch", "in.tsv", "--groups", "a,b,c"], "id\ts1\ts2\ts1\n",
     r"^quorvane: in\.tsv:1:10: expected a unique sample name, found 's1' a second time\n$"),
    ("unknown_design_sample", ["batch", "in.tsv", "--design", "design.csv"], "id\ts1\ts2\ts3\ng1\t1\t2\t3\n",
     r"^quorvane: design\.csv:5:1: expected a sample name from the matrix header, found 's4'\n$"),
    # Samples the design does not name are left out: here two groups remain.
    ("design_subset_of_two_groups", ["batch", "in.tsv", "--design", "short_design.csv"], "id\ts1\ts2\ts3\n",
     r"^quorvane: short_design\.csv: expected exactly 3 groups, found 2 \('a', 'b'\)\n$"),
    # A first line whose group another line has is a line of the design,
    # its sample misspelt: an error, not a header that drops the sample.
    ("design_first_sample_misspelt", ["batch", "in.tsv", "--design", "typo_design.csv"],
     "id\ts1\ts2\ts3\ts4\ng1\t1\t2\t3\t4\n",
     r"^quorvane: typo_design\.csv:1:1: expected a sample name from the matrix header, found 'S1'\n$"),
    # A header one name short whose first name the design leaves out lost a
    # name (every column would shift by one): refused, with no note.
    ("short_header_first_name_left_out", ["batch", "in.tsv", "--design", "short_design_three.csv"],
     "gene_id\ts1\ts2\ts3\ng1\t1\t2\t3\t4\n",
     r"^quorvane: in\.tsv:1: expected a name for every column, or R's write\.table header \(one name "
     r"short\) whose first name is a sample of the design, found one name fewer than the rows, and "
     r"the design does not name 'gene_id'\n$"),
    ("empty_matrix", ["batch", "in.tsv", "--groups", "a,b,c"], "# nothing\n",
     r"^quorvane: in\.tsv: expected a header line: an ID column name, then the sample names, found no data\n$"),
]
DESIGNS = {"design.csv": "sample,group\ns1,a\ns2,b\ns3,c\ns4,c\n",
           "short_design.csv": "s1,a\ns2,b\n",
           "typo_design.csv": "S1,a\ns2,a\ns3,b\ns4,c\n",
           "short_design_three.csv": "sample,group\ns1,a\ns2,b\ns3,c\n"}

# Bad usage: exit 2, the message, no stdout.
BAD_USAGE = [
    ("no_command", [], r"Usage: quorvane COMMAND .*\n(.*\n)*Examples:"),
    ("unknown_command", ["fit"], r"unknown command 'fit' \(expected estimate, score, batch or profile\)"),
    ("unknown_option", ["estimate", "--fast", "x.csv"], r"--fast"),
    ("two_group_names", ["estimate", "--order", "A,B", "x.csv"],
     r"^quorvane: --order: expected 3 group labels, found 2\n"),
    ("repeated_group_name", ["profile", "--order", "A,B,A", "x.csv"],
     r"^quorvane: --order: expected 3 different group labels, found 'A' twice\n"),
    # --groups, the old spelling of --order, named as the user wrote it.
    ("old_order_spelling", ["score", "--theta", "1", "--groups", "A,B,A", "x.csv"],
     r"^quorvane: --groups: expected 3 different group labels, found 'A' twice\n"),
    ("order_and_old_spelling", ["estimate", "--order", "A,B,C", "--groups", "A,B,C", "x.csv"],
     r"--order excludes --groups"),
    ("score_without_theta", ["score", "x.csv"], r"--theta is required"),
    # Values that are no numbers get the host's words for what is expected.
    ("theta_not_a_number", ["score", "--theta", "abc", "x.csv"],
     r"^quorvane: --theta: expected a finite number greater than 0, found 'abc'\n"),
    ("theta_nan", ["score", "--theta", "NaN", "x.csv"],
     r"^quorvane: --theta: expected a finite number greater than 0, found 'NaN'\n"),
    ("level_not_a_number", ["estimate", "--level", "abc", "x.csv"],
     r"^quorvane: --level: expected a number between 0 and 1 \(both excluded\), found 'abc'\n"),
    ("level_nan", ["profile", "--level", "NaN", "x.csv"],
     r"^quorvane: --level: expected a number between 0 and 1 \(both excluded\), found 'NaN'\n"),
    ("threads_not_a_number", ["batch", "m.tsv", "--groups", "a,b,c", "--threads", "abc"],
     r"^quorvane: --threads: expected a whole number from 0 \(one per core\) to 4096, found 'abc'\n"),
    ("threads_fraction", ["batch", "m.tsv", "--groups", "a,b,c", "--threads", "2.5"],
     r"^quorvane: --threads: expected a whole number from 0 \(one per core\) to 4096, found 2\.5\n"),
    ("theta_not_positive", ["score", "--theta", "-1", "x.csv"],
     r"--theta: expected a finite number greater than 0, found -1"),
    ("batch_without_groups", ["batch", "m.tsv"], r"expected either --groups or --design"),
    ("batch_groups_and_design", ["batch", "m.tsv", "--groups", "a,b,c", "--design", "d.csv"],
     r"excludes"),
    ("batch_label_count", ["batch", "m.tsv", "--groups", "a,b"],
     r"--groups: expected one group label for each of the 3 sample columns, found 2 labels"),
    ("batch_two_label_groups", ["batch", "m.tsv", "--groups", "a,b,b"],
     r"--groups: expected exactly 3 groups, found 2"),
    ("negative_threads", ["batch", "m.tsv", "--groups", "a,b,c", "--threads", "-1"],
     r"^quorvane: --threads: expected a whole number from 0 \(one per core\) to 4096, found -1\n"),
    # -o '' names no file, and is not standard output (that is -o -).
    *((f"empty_output_{command[0]}", command + ["-o", ""],
       r"^quorvane: -o: expected a file name \(or - for standard output\), found an empty one\n")
      for command in (["batch", "m.tsv", "--groups", "a,b,c"], ["profile", "x.csv"])),
    ("batch_level_without_interval", ["batch", "m.tsv", "--groups", "a,b,c", "--level", "0.9"],
     r"^quorvane: --level requires --interval\n"),
    # A file whose name begins with '-' gets the hint of ./ or --.
    ("dash_file_name", ["estimate", "-x.csv"],
     r"^quorvane: The following argument was not expected: -x\.csv\n'-x\.csv' is no option; a file "
     r"whose name begins with '-' is given as \./-x\.csv, or after -- \(as in: quorvane estimate "
     r"\.\.\. -- -x\.csv\)\n"),
    ("dash_matrix_name", ["batch", "-m.tsv", "--groups", "a,b,c"],
     r"^quorvane: MATRIX is required\n'-m\.tsv' is no option; .* quorvane batch \.\.\. -- -m\.tsv\)\n"),
    ("unknown_option_no_hint", ["estimate", "--fast", "x.csv"],
     r"^quorvane: The following argument was not expected: --fast\nRun with --help"),
    ("count_without_group", ["estimate", "--count", "2", "x.csv"],
     r"expected both --group and --count, or neither"),
    ("unknown_delimiter", ["estimate", "--delimiter", "|", "x.csv"],
     r"^quorvane: --delimiter: expected tab, comma, semicolon or space \(or \\t , ; blanks\), found '\|'\n"),
    ("header_and_no_header", ["estimate", "--header", "--no-header", "x.csv"], r"--header excludes --no-header"),
    ("column_names_without_header", ["score", "--theta", "1", "--no-header", "--group", "g", "--count", "2", "x.csv"],
     r"^quorvane: --group and --count: a table without a header line has no column names; "
     r"expected positions from 1, found 'g'\n"),
    ("zero_line_limit", ["estimate", "--max-line-bytes", "0", "x.csv"], r"--max-line-bytes"),
    *((f"unknown_method_{command[0]}", command + ["--method", "newton"],
       r"^quorvane: --method: expected mle or library, found 'newton'\n")
      for command in (["estimate", "x.csv"], ["profile", "x.csv"],
                      ["batch", "m.tsv", "--groups", "a,b,c"])),
]


def table_of(rows):
    return "".join(f"{g}\t{c}\n" for g, c in rows)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("quorvane")
    ap.add_argument("--data", required=True)
    ap.add_argument("--examples", required=True)
    ap.add_argument("--library", required=True, help="the built library, for the loader cases")
    a = ap.parse_args()
    exe = os.path.abspath(a.quorvane)
    expected_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "expected")
    fixture = os.path.join(a.data, "three_groups.tsv")

    # Outputs on a fixture (comment, header, CRLF lines), byte for byte.
    for name, args in [("three_groups.txt", ["estimate", fixture]),
                       ("three_groups.json", ["estimate", "--json", fixture]),
                       ("three_groups_library.json",
                        ["estimate", "--json", "--method", "library", fixture]),
                       ("three_groups_score.json", ["score", "--theta", "0.25", "--json", fixture])]:
        with open(os.path.join(expected_dir, name), encoding="utf-8") as f:
            want = f.read()
        code, out, err = run(exe, args)
        check(f"output {name}", code == 0 and out == want and err == "",
              f"exit {code}\n--- got\n{out}{err}--- want\n{want}")

    # Standard input, and a group named in --groups without rows (size 0, mean 0).
    without_g2 = b"".join(l for l in open(fixture, "rb") if not l.startswith(b"G2"))
    code, out, err = run(exe, ["estimate", "--json", "--groups", "G3,none,G1", "-"], without_g2)
    j = json.loads(out) if code == 0 else {}
    check("groups order with an empty group",
          code == 0 and [(g["name"], g["size"], g["mean"]) for g in j["groups"]] ==
          [("G3", 4, 7.5), ("none", 0, 0.0), ("G1", 4, 10.0)] and j["outcome"] == "estimate",
          out + err)

    # No overdispersion: theta = +inf is null in JSON, the outcome says why.
    code, out, err = run(exe, ["estimate", "--json", "-"], table_of([("a", 2)] * 2 + [("b", 2)] * 2 + [("c", 2)] * 2).encode())
    j = json.loads(out) if code == 0 else {}
    check("no overdispersion",
          code == 0 and j.get("theta", 0) is None and j["dispersion"] == 0 and j["se"] is None
          and j["outcome"] == "no-overdispersion", out + err)
    code, out, err = run(exe, ["estimate", "-"], table_of([("a", 2)] * 2 + [("b", 2)] * 2 + [("c", 2)] * 2).encode())
    check("no overdispersion in words", code == 0 and re.search(r"^theta +inf$", out, re.M)
          and re.search(r"^outcome +no overdispersion", out, re.M), out + err)

    # A public data set against MASS::glm.nb and the 40-digit SE: the MLE
    # (the default) to 1e-12 relative; the library's newton_Shape, which
    # stops at |S| < 1e-6 and takes the SE from a central difference, to 1e-6.
    for method, tolerance in (("mle", 1e-12), ("library", 1e-6)):
        code, out, err = run(exe, ["estimate", "--json", "--method", method,
                                   os.path.join(a.examples, "warpbreaks.csv")])
        j = json.loads(out) if code == 0 else {}
        theta, se = j.get("theta") or 0.0, j.get("se") or 0.0
        check(f"warpbreaks theta ({method}) agrees with MASS::glm.nb",
              abs(theta - WARPBREAKS_THETA) <= tolerance * WARPBREAKS_THETA, out + err)
        check(f"warpbreaks se ({method}) agrees with the 40-digit SE",
              abs(se - WARPBREAKS_SE_THETA) <= tolerance * WARPBREAKS_SE_THETA, out + err)

    with tempfile.TemporaryDirectory() as tmp:
        for fname, text in DESIGNS.items():
            with open(os.path.join(tmp, fname), "w") as f:
                f.write(text)
        for name, args, text, pattern in BAD_DATA:
            stdin = b""
            if text is not None:
                data = text if isinstance(text, bytes) else text.encode()
                if "-" in args:
                    stdin = data
                else:
                    fname = next(x for x in args if x.startswith("in."))
                    with open(os.path.join(tmp, fname), "wb") as f:
                        f.write(data)
            p = run_process(exe, args, input=stdin, cwd=tmp, timeout=60)
            err = p.stderr.decode()
            check(f"bad data {name}", p.returncode == 1 and p.stdout == b"" and re.search(pattern, err),
                  f"exit {p.returncode}, stdout {p.stdout[:200]!r}, stderr {err!r}")

        # Usage errors need a matrix to get as far as its labels.
        with open(os.path.join(tmp, "m.tsv"), "w") as f:
            f.write("id\ts1\ts2\ts3\ng1\t1\t2\t3\n")
        with open(os.path.join(tmp, "x.csv"), "w") as f:
            f.write("A,1\nB,2\nC,3\n")
        for name, args, pattern in BAD_USAGE:
            p = run_process(exe, args, cwd=tmp, timeout=60)
            err = p.stderr.decode()
            check(f"bad usage {name}", p.returncode == 2 and p.stdout == b"" and re.search(pattern, err),
                  f"exit {p.returncode}, stdout {p.stdout[:200]!r}, stderr {err!r}")

        # A bad row mid-matrix: the rows before it are written, it never is.
        with open(os.path.join(tmp, "mid.tsv"), "w") as f:
            f.write("id\ts1\ts2\ts3\ng1\t1\t5\t3\ng2\t0\t4\t9\ng3\t1\t-1\t3\ng4\t1\t2\t3\n")
        p = run_process(exe, ["batch", "mid.tsv", "--groups", "a,b,c", "--threads", "3"],
                        cwd=tmp, timeout=60)
        lines = p.stdout.decode().splitlines()
        check("bad row mid-matrix", p.returncode == 1 and [l.split("\t")[0] for l in lines] == ["id", "g1", "g2"]
              and "mid.tsv:4:6: row 'g3': expected a whole number from 0 to 2147483647, found -1 (negative)" in p.stderr.decode(),
              f"exit {p.returncode}\n{p.stdout.decode()}{p.stderr.decode()}")

        # The input failing mid-matrix (a line over the limit, past the
        # first 4 KB): every row before it is written, the same at any
        # thread count, and the error names the file's line.
        rows = "".join(f"g{i}\t{i % 7}\t{i % 5}\t{i % 3}\n" for i in range(2000))
        with open(os.path.join(tmp, "long.tsv"), "w") as f:
            f.write("id\ts1\ts2\ts3\n" + rows[:len(rows) // 2] + "glong\t" + "1" * 300 + "\t1\t1\n" +
                    rows[len(rows) // 2:])
        first = rows[:len(rows) // 2].count("\n")
        for threads in ("1", "8"):
            p = run_process(exe, ["batch", "long.tsv", "--groups", "a,b,c", "--max-line-bytes", "200",
                                  "--threads", threads], cwd=tmp, timeout=60)
            lines = p.stdout.decode().splitlines()
            check(f"line over the limit mid-matrix at {threads} threads", p.returncode == 1 and
                  len(lines) == first + 1 and lines[-1].startswith(f"g{first - 1}\t") and
                  p.stderr.decode() == f"quorvane: long.tsv:{first + 2}: expected a line of at most "
                  "200 bytes (--max-line-bytes), found a longer one\n",
                  f"exit {p.returncode}, {len(lines)} lines, stderr {p.stderr.decode()!r}")

        # Repeated feature IDs: every row estimated and named as given, and
        # one note on standard error, at any thread count.
        with open(os.path.join(tmp, "dup.tsv"), "w") as f:
            f.write("id\ts1\ts2\ts3\ng1\t1\t5\t3\ng2\t0\t4\t9\ng1\t1\t2\t3\ng2\t1\t2\t3\n")
        for threads in ("1", "3"):
            p = run_process(exe, ["batch", "dup.tsv", "--groups", "a,b,c", "--threads", threads],
                            cwd=tmp, timeout=60)
            ids = [l.split("\t")[0] for l in p.stdout.decode().splitlines()]
            check(f"repeated ids at {threads} threads", p.returncode == 0 and
                  ids == ["id", "g1", "g2", "g1", "g2"] and p.stderr.decode() ==
                  "quorvane: note: dup.tsv: 2 feature names repeat, first 'g1' (rows 1 and 3); "
                  "every row is estimated and named as given\n", p.stderr.decode())

        # The loader: an explicit path that is no library, a library without
        # the two functions, the environment variable, each named in the message.
        not_a_library = os.path.join(tmp, "x.csv")
        code, out, err = run(exe, ["estimate", "--method", "library", "--library", not_a_library,
                                   fixture])
        check("library that does not load", code == 1 and out == "" and
              "cannot load the Quorvane library" in err and not_a_library in err, err)
        env = dict(os.environ, QUORVANE_LIBRARY=os.path.join(tmp, "nowhere.so"))
        code, out, err = run(exe, ["estimate", "--method", "library", fixture], env=env)
        check("QUORVANE_LIBRARY is used", code == 1 and out == "" and "nowhere.so" in err, err)
        # The maximum-likelihood estimate is the host's own: no library is loaded for it.
        for command in (["estimate", fixture], ["profile", fixture]):
            code, out, err = run(exe, command, env=env)
            check(f"{command[0]} by mle needs no library", code == 0 and "nowhere.so" not in err,
                  err)
        env = dict(os.environ, QUORVANE_LIBRARY=a.library)
        code, out, err = run(exe, ["estimate", "--method", "library", fixture], env=env)
        check("QUORVANE_LIBRARY loads the library", code == 0 and "theta" in out, err)
        if sys.platform.startswith("linux"):
            code, out, err = run(exe, ["estimate", "--method", "library", "--library",
                                       "libm.so.6", fixture])
            check("library without the functions", code == 1 and out == "" and
                  "lacks a function" in err and "erste_Abl_func" in err and "newton_Shape" in err, err)

        # Names echoed in messages never carry raw control bytes: a library
        # path and an -o name with an escape sequence and a newline in them.
        code, out, err = run(exe, ["estimate", "--method", "library", "--library",
                                   os.path.join(tmp, "lib\x1b[31m.so"), fixture])
        check("library name escaped", code == 1 and "lib\\x1B[31m.so" in err and "\x1b" not in err, err)
        code, out, err = run(exe, ["batch", os.path.join(tmp, "m.tsv"), "--groups", "a,b,c", "-o",
                                   os.path.join(tmp, "no_such_folder", "out\n\x1b.tsv")])
        check("-o name escaped", code == 1 and "out\\x0A\\x1B.tsv" in err and "\x1b" not in err
              and err.count("\n") == 1, err)

        # Output that cannot be written is an error, not a silent success.
        if os.path.exists("/dev/full"):
            for args in (["estimate", fixture],
                         ["batch", big_path(tmp), "--groups", "a,b,c", "--threads", "4"],
                         ["--help"], ["batch", "--help"], ["help", "score"], ["--version"]):
                with open("/dev/full", "wb") as full:
                    p = subprocess.run([exe] + args, stdout=full, stderr=subprocess.PIPE, timeout=60)
                check(f"unwritable output {' '.join(args[:2])}", p.returncode == 1 and
                      "quorvane: cannot write standard output: No space left on device\n"
                      in p.stderr.decode(), p.stderr.decode())

        # batch equals estimate row by row, on the example matrix and design.
        matrix = os.path.join(a.examples, "counts.tsv")
        design = os.path.join(a.examples, "design.tsv")
        code, out, err = run(exe, ["batch", matrix, "--design", design, "--threads", "4"])
        rows = [l.split("\t") for l in out.splitlines()]
        check("example batch", code == 0 and rows[0] == ["id", "theta", "dispersion", "se", "outcome"]
              and len(rows) == 25, out + err)
        groups = dict(l.split("\t") for l in open(design).read().splitlines()[1:])
        with open(matrix) as f:
            header, *body = [l.rstrip("\n").split("\t") for l in f]
        mismatches = []
        for fields, row in zip(body, rows[1:]):
            table = "group\tcount\n" + table_of(zip((groups[s] for s in header[1:]), fields[1:]))
            c, o, e = run(exe, ["estimate", "--json", "-"], table.encode())
            j = json.loads(o)
            got = ([fields[0]] + [format_like_tsv(j[k], row[i + 1]) for i, k in
                                  enumerate(("theta", "dispersion", "se"))] + [j["outcome"]])
            if got != row:
                mismatches.append((got, row))
        check("batch equals estimate row by row", not mismatches, repr(mismatches[:3]))

        # The same bytes at 1 and at many threads, on a matrix large enough to
        # be split into many chunks.
        rng = random.Random(7)
        big = os.path.join(tmp, "big.tsv")
        with open(big, "w") as f:
            f.write("gene\t" + "\t".join(f"s{i}" for i in range(12)) + "\n")
            for r in range(3000):
                mean = rng.choice([0.5, 3, 20, 150])
                f.write(f"g{r}\t" + "\t".join(str(int(rng.expovariate(1 / mean))) for _ in range(12)) + "\n")
        labels = ",".join(["a"] * 4 + ["b"] * 4 + ["c"] * 4)
        outputs = {}
        for threads in (1, 3, 16):
            p = run_process(exe, ["batch", big, "--groups", labels, "--threads", str(threads)])
            outputs[threads] = (p.returncode, p.stdout)
        check("same output at 1, 3 and 16 threads",
              outputs[1][0] == 0 and outputs[1][1].count(b"\n") == 3001 and
              outputs[1] == outputs[3] == outputs[16])
        p = run_process(exe, ["batch", big, "--groups", labels, "-o", os.path.join(tmp, "out.tsv")])
        check("--output writes the same TSV", p.returncode == 0 and p.stdout == b"" and
              open(os.path.join(tmp, "out.tsv"), "rb").read() == outputs[1][1])

    check_reading_paths(exe, a.examples)
    check_profile_pictures(exe, a.examples)

    # Help and version: exit 0, the exit codes documented.
    for args in (["--help"], ["estimate", "--help"], ["score", "--help"], ["batch", "--help"]):
        code, out, err = run(exe, args)
        check(f"help {' '.join(args)}", code == 0 and "Exit codes:" in out and "2  bad usage" in out, out + err)
    code, out, err = run(exe, ["--version"])
    check("version", code == 0 and re.match(r"^quorvane \d+\.\d+\.\d+\nlibrary \S.*\n", out), out + err)

    return finish()


def png_pixels(data):
    """The pixels of an 8-bit RGBA or RGB PNG without interlacing (what
    rsvg-convert writes), as rows of bytes, with the bytes per pixel."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, idat, width, height, bpp = 8, b"", 0, 0, 4
    while at < len(data):
        n = int.from_bytes(data[at:at + 4], "big")
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + n]
        if kind == b"IHDR":
            width, height = int.from_bytes(body[:4], "big"), int.from_bytes(body[4:8], "big")
            assert body[8] == 8 and body[9] in (2, 6) and body[12] == 0, "8-bit RGB(A), no interlace"
            bpp = 4 if body[9] == 6 else 3
        elif kind == b"IDAT":
            idat += body
        at += 12 + n
    raw, rows, prev = zlib.decompress(idat), [], bytearray(width * bpp)
    stride = width * bpp + 1
    for y in range(height):
        kind, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
        for i in range(len(line)):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return rows, bpp


def inked(svg_text, keep, tmp):
    """The pixels (x, y) that the SVG's drawing elements for which keep(e)
    is true, drawn alone on nothing, cover: rendered by rsvg-convert."""
    root = ET.fromstring(svg_text)
    for parent in list(root.iter()):
        if parent.tag.endswith("clipPath"):
            continue  # the plot's clip, which the curve needs
        for child in list(parent):
            tag = child.tag.split("}")[-1]
            if tag in ("text", "line", "path", "rect") and not keep(child):
                parent.remove(child)
    path = os.path.join(tmp, "part.svg")
    ET.ElementTree(root).write(path, encoding="utf-8", xml_declaration=True)
    png = subprocess.run(["rsvg-convert", path], capture_output=True, check=True).stdout
    rows, bpp = png_pixels(png)
    return {(x, y) for y, row in enumerate(rows) for x in range(len(row) // bpp)
            if bpp == 4 and row[x * bpp + 3] > 40}


def check_profile_pictures(exe, examples):
    """The SVG of the profile, rendered: theta_hat's label beside its line,
    never across it, and the cut's label clear of the curve, on data whose
    curve passes where the labels used to be (an interval closed at both
    ends, one open above, one whose curve rises through the cut's right
    end)."""
    if shutil.which("rsvg-convert") is None:
        print("profile pictures: rsvg-convert is not installed (librsvg2-bin): not checked")
        return
    ns = {"s": "http://www.w3.org/2000/svg"}
    ET.register_namespace("", ns["s"])
    # Poisson counts of mean 4 (theta_hat 12.7, the interval open above, the
    # curve levelling off under the cut), and a tenth of them of mean 10
    # among them (the curve rising through the cut's right end, where its
    # label was).
    rng = random.Random(5)

    def poisson(mean):
        limit, k, p = math.exp(-mean), 0, 1.0
        while True:
            p *= rng.random()
            if p < limit:
                return k
            k += 1
    near_poisson = "".join(f"{g},{poisson(4)}\n" for g in "ABC" for _ in range(15))
    mixed = "".join(f"{g},{poisson(4 if rng.random() < 0.9 else 10)}\n" for g in "ABC" for _ in range(30))
    with tempfile.TemporaryDirectory() as tmp:
        for name in ("warpbreaks", "near_poisson", "mixed"):
            path = os.path.join(examples, "warpbreaks.csv") if name == "warpbreaks" else \
                os.path.join(tmp, name + ".csv")
            if name != "warpbreaks":
                with open(path, "w") as f:
                    f.write(near_poisson if name == "near_poisson" else mixed)
            code, svg, err = run(exe, ["profile", path])
            if not check(f"profile picture {name}", code == 0 and svg.startswith("<?xml"), err):
                continue
            theta_blue = "#1f4e9c"

            def theta_label(e):
                return e.tag.endswith("text") and e.get("fill") == theta_blue

            def theta_line(e):
                return e.tag.endswith("line") and e.get("stroke") == theta_blue

            def cut_label(e):
                return e.tag.endswith("text") and "cut" in (e.text or "")

            def curve(e):
                return e.tag.endswith("path") and e.get("stroke") == theta_blue
            label_ink = inked(svg, theta_label, tmp)
            check(f"profile picture {name}: the theta_hat label beside its line",
                  label_ink and not (label_ink & inked(svg, theta_line, tmp)))
            cut_ink = inked(svg, cut_label, tmp)
            check(f"profile picture {name}: the cut's label clear of the curve",
                  cut_ink and not (cut_ink & inked(svg, curve, tmp)))


def check_reading_paths(exe, examples):
    """The doors of the readers give the same bytes as the plain file: a .gz
    file, standard input (plain and compressed), columns chosen from a wider
    table, the same counts written as R writes them, a design naming a
    subset of the columns, R's header one name short."""
    with tempfile.TemporaryDirectory() as tmp:
        def put(name, data):
            path = os.path.join(tmp, name)
            with open(path, "wb") as f:
                f.write(data if isinstance(data, bytes) else data.encode())
            return path

        warpbreaks = os.path.join(examples, "warpbreaks.csv")
        plain_text = open(warpbreaks, "rb").read()
        lines = [l.split(",") for l in plain_text.decode().splitlines() if l and not l.startswith("#")]
        header, rows = lines[0], lines[1:]
        assert header == ["tension", "breaks"], header
        r_csv = '"","breaks","wool","tension"\n' + "".join(
            f'"{i + 1}",{y},"A","{g}"\n' for i, (g, y) in enumerate(rows))
        r_style = "tension;breaks;\n" + "".join(f"{g};{float(y):.1e};\n" for g, y in rows)
        blanks = "tension   breaks\n" + "".join(f"{g} \t {y}\n" for g, y in rows)
        # A count column named by a number is no header by the text's
        # looks, and bare rows are one only by its looks: the options say.
        numbered = "tension,2024\n" + "".join(f"{g},{y}\n" for g, y in rows)
        bare = "".join(f"{g},{y}\n" for g, y in rows)
        for args in (["estimate"], ["estimate", "--json"], ["score", "--theta", "2.5"]):
            code, want, err = run(exe, args + [warpbreaks])
            assert code == 0, err
            doors = {
                "gzip file": (args + [put("wb.csv.gz", gzip.compress(plain_text))], b""),
                "standard input": (args + ["-"], plain_text),
                "compressed standard input": (args + ["-"], gzip.compress(plain_text)),
                "columns by name": (args + ["--group", "tension", "--count", "breaks", put("r.csv", r_csv)], b""),
                "columns by position": (args + ["--group", "4", "--count", "2", put("r.csv", r_csv)], b""),
                "semicolons, exponents, trailing delimiters": (args + [put("r_style.csv", r_style)], b""),
                "a given delimiter": (args + ["--delimiter", "semicolon", put("r_style.csv", r_style)], b""),
                "blanks": (args + [put("blanks.txt", blanks)], b""),
                "blanks given (space)": (args + ["--delimiter", "space", put("blanks.txt", blanks)], b""),
                "blanks given (blanks)": (args + ["--delimiter", "blanks", put("blanks.txt", blanks)], b""),
                "a header given": (args + ["--header", put("numbered.csv", numbered)], b""),
                "no header given": (args + ["--no-header", put("bare.csv", bare)], b""),
                "no header detected": (args + [put("bare.csv", bare)], b""),
            }
            for door, (door_args, stdin) in doors.items():
                code, out, err = run(exe, door_args, stdin)
                check(f"{args[0]} through {door}: same bytes", code == 0 and out == want and err == "",
                      f"exit {code}\n{err}--- got\n{out}--- want\n{want}")

        # --groups labels are trimmed as the data's fields are.
        code, want, err = run(exe, ["estimate", "--groups", "H,M,L", warpbreaks])
        code2, out, err2 = run(exe, ["estimate", "--groups", " H, M ,L ", warpbreaks])
        check("--groups labels trimmed", code == 0 and code2 == 0 and out == want, err + err2)

        matrix = os.path.join(examples, "counts.tsv")
        design = os.path.join(examples, "design.tsv")
        code, want, err = run(exe, ["batch", matrix, "--design", design])
        assert code == 0, err
        m_lines = open(matrix).read().splitlines()
        m_header = m_lines[0].split("\t")
        samples = m_header[1:]
        # featureCounts: a comment line, annotation columns before the
        # samples, and here one more sample column the design does not name.
        fc = ["# Program:featureCounts v2.0.3; Command:\"featureCounts\" -a genes.gtf",
              "\t".join(["Geneid", "Chr", "Start", "End", "Strand", "Length"] + samples + ["extra"])]
        for l in m_lines[1:]:
            f = l.split("\t")
            fc.append("\t".join([f[0], "chr1;chr1", "11869;12010", "12227;12057", "+;+", "1735"] + f[1:] + ["7"]))
        fc_path = put("featurecounts.tsv", "\n".join(fc) + "\n")
        short = "\t".join(samples) + "\n" + "\n".join(m_lines[1:]) + "\n"
        doors = {
            "gzip file": (["batch", put("m.tsv.gz", gzip.compress(open(matrix, "rb").read())), "--design", design], b"", ""),
            "standard input": (["batch", "-", "--design", design], open(matrix, "rb").read(), ""),
            "compressed design": (["batch", matrix, "--design", put("d.tsv.gz", gzip.compress(open(design, "rb").read()))], b"", ""),
            "a design naming a subset": (["batch", fc_path, "--design", design], b"",
                                         "quorvane: note: " + design + ": 6 samples the design does not name are "
                                         "left out: 'Chr', 'Start', 'End', 'Strand', 'Length', ...\n"),
            "a header one name short": (["batch", put("short.tsv", short), "--design", design], b"",
                                        "quorvane: note: " + os.path.join(tmp, "short.tsv") + ":1: the header has one "
                                        "name fewer than the rows (as R's write.table writes it): its names are "
                                        "the samples, the first column the IDs\n"),
        }
        for door, (args, stdin, note) in doors.items():
            code, out, err = run(exe, args, stdin)
            check(f"batch through {door}: same bytes", code == 0 and out == want and err == note,
                  f"exit {code}\n{err}--- got\n{out}--- want\n{want}")

        # A compressed matrix cut short after many rows: with -o, an error and
        # no output file, never a file that looks whole.
        big = "gene\ts1\ts2\ts3\n" + "".join(f"g{i}\t{i % 7}\t{i % 5}\t{i % 3}\n" for i in range(200000))
        compressed = gzip.compress(big.encode())
        cut = put("cut.tsv.gz", compressed[: len(compressed) * 2 // 3])
        out_path = os.path.join(tmp, "out.tsv")
        code, out, err = run(exe, ["batch", cut, "--groups", "a,b,c", "-o", out_path])
        check("truncated gzip matrix with -o: error and no output file",
              code == 1 and not os.path.exists(out_path) and "cut short" in err, f"exit {code}\n{err}")


def big_path(tmp):
    """A matrix of 50,000 small rows: more output than the 1 MiB output buffer."""
    path = os.path.join(tmp, "wide_output.tsv")
    if not os.path.exists(path):
        with open(path, "w") as f:
            f.write("id\ts1\ts2\ts3\n")
            f.writelines(f"g{i}\t{i % 7}\t{i % 5}\t{i % 3}\n" for i in range(50000))
    return path


def format_like_tsv(x, tsv_field):
    """The JSON value as batch writes it: shortest round-trip repr; null
    stands for any of inf, -inf and nan."""
    if x is None:
        return tsv_field if tsv_field in ("inf", "-inf", "nan") else "null"
    r = repr(float(x))
    return r[:-2] if r.endswith(".0") else r


if __name__ == "__main__":
    sys.exit(main())
