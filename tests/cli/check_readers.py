#!/usr/bin/env python3
"""The input readers through the quorvane executable: what reaches the
output from damaged, padded, oddly encoded and R-written files.

  check_readers.py QUORVANE --robustness-data DIR --examples DIR

Each case is named, so that a failure says what broke. The point of most
is what the command prints on standard output: nothing from a damaged
input, all of a padded one. Only the standard library is used.
"""
import argparse
import gzip
import os
import sys
import tempfile
import zlib

from cli_harness import check, finish, run


def stored_gzip(text):
    """gzip of the text in stored (level 0) blocks: a byte changed in the
    text stays a byte changed in the output until the checksum."""
    c = zlib.compressobj(0, zlib.DEFLATED, 16 + zlib.MAX_WBITS)
    return c.compress(text.encode()) + c.flush()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("quorvane")
    ap.add_argument("--robustness-data", required=True)
    ap.add_argument("--examples", required=True)
    a = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="quorvane_readers_") as tmp:
        check_readers(a.quorvane, a.robustness_data, a.examples, tmp)
    return finish()


def check_readers(q, robustness_data, examples, tmp):
    def write(name, data):
        path = os.path.join(tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    # A matrix of many rows, damaged far past its first rows: batch to
    # standard output must print no row from it (the file is checked whole
    # first), and say it is a damaged gzip stream.
    rows = "".join(f"g{i}\t{i % 7}\t{i % 5}\t{i % 3}\t{i % 11}\t{i % 13}\t{i % 4}\n" for i in range(20000))
    matrix = "id\ta1\ta2\tb1\tb2\tc1\tc2\n" + rows
    damaged = bytearray(stored_gzip(matrix))
    at = damaged.index(b"\ng19000\t") + len("\ng19000\t")
    damaged[at] = ord("x")
    path = write("damaged.tsv.gz", bytes(damaged))
    code, out, err = run(q, ["batch", path, "--groups", "a,a,b,b,c,c"])
    check("batch_damaged_named_file_prints_nothing",
          code == 1 and out == "" and "expected an undamaged gzip stream, found a damaged one: incorrect data check" in err,
          f"exit {code}, {len(out)} bytes out\n{err}")

    # The same from standard input cannot be checked first: the message
    # says the output before it is incomplete.
    code, out, err = run(q, ["batch", "-", "--groups", "a,a,b,b,c,c"], input=bytes(damaged))
    check("batch_damaged_stdin_says_incomplete",
          code == 1 and "any output before this message is incomplete" in err, f"exit {code}\n{err}")

    # Damage far from the end of a long stream from standard input shows as
    # a bad row long before the checksum is read: the rest of the stream is
    # read, and the damage is what is reported, at any thread count.
    long_rows = "".join(f"g{i}\t{i % 7}\t{i % 5}\t{i % 3}\t{i % 11}\t{i % 13}\t{i % 4}\n" for i in range(200000))
    early = bytearray(stored_gzip("id\ta1\ta2\tb1\tb2\tc1\tc2\n" + long_rows))
    at = early.index(b"\ng1000\t") + len("\ng1000\t")
    early[at] = ord("x")
    for threads in ("1", "4"):
        code, out, err = run(q, ["batch", "-", "--groups", "a,a,b,b,c,c", "--threads", threads], input=bytes(early))
        check(f"batch_damage_before_its_checksum_at_{threads}_threads",
              code == 1 and err == "quorvane: <stdin>: expected an undamaged gzip stream, found a damaged one: "
              "incorrect data check; any output before this message is incomplete\n",
              f"exit {code}\n{err}")

    # Zero padding after the member: a warning, and every row.
    padded = write("padded.tsv.gz", gzip.compress(matrix.encode(), mtime=0) + b"\0" * 512)
    plain = write("plain.tsv", matrix.encode())
    code, out, err = run(q, ["batch", padded, "--groups", "a,a,b,b,c,c", "--threads", "2"])
    code_plain, out_plain, _ = run(q, ["batch", plain, "--groups", "a,a,b,b,c,c", "--threads", "2"])
    check("zero_padding_is_a_warning",
          code == 0 and code_plain == 0 and out == out_plain and
          err == f"quorvane: warning: {padded}: decompression OK, 512 trailing zero bytes ignored\n",
          f"exit {code}\n{err}")

    # Encodings and compressions named by their first bytes (exit 1,
    # nothing on standard output).
    table = "group,count\nA,1\nB,2\nC,3\nA,4\n"
    for name, data, says in [
        ("bzip2", b"BZh91AY&SY" + b"\0" * 20, "found bzip2-compressed data"),
        ("zstd", b"\x28\xb5\x2f\xfd" + b"\0" * 20, "found zstd-compressed data"),
        ("utf16_bom", table.encode("utf-16"), "found UTF-16 text (little-endian)"),
        ("utf16_no_bom", table.encode("utf-16-le"), "found UTF-16 text (little-endian, without a byte order mark)"),
        ("double_gzip", gzip.compress(gzip.compress(table.encode())), "found gzip data inside gzip data"),
        ("cr_line_ends", table.replace("\n", "\r").encode(), "found lines that end in CR alone"),
    ]:
        code, out, err = run(q, ["estimate", write(name + ".csv", data)])
        check(f"encoding_{name}", code == 1 and out == "" and says in err, f"exit {code}\n{err}")

    # A first line is a header only when it plainly is one: a first count
    # that is no number is the error it is on any other line.
    for name, text in [("n/a", "A,n/a\n"), ("question_mark", "A,?\n"), ("quoted_blank", 'A," 5"\n'),
                       ("full_width_digit", "A,\uff15\n"), ("word_of_a_known_group", "A,five\n")]:
        code, out, err = run(q, ["estimate", "-"], input=(text + "B,2\nC,1\nA,4\n").encode())
        check(f"first_line_{name}", code == 1 and out == "" and err.startswith("quorvane: <stdin>:1:3: expected a whole number"),
              f"exit {code}\n{err}")

    # R's write.table(warpbreaks) with its defaults reads as the example CSV.
    r_file = os.path.join(robustness_data, "warpbreaks_write_table.txt")
    code, out, err = run(q, ["estimate", "--group", "tension", "--count", "breaks", r_file])
    code_csv, out_csv, _ = run(q, ["estimate", os.path.join(examples, "warpbreaks.csv")])
    check("r_write_table_reads_as_the_csv", code == 0 and code_csv == 0 and out == out_csv, f"exit {code}\n{err}")


if __name__ == "__main__":
    sys.exit(main())
