#!/usr/bin/env python3
"""What quorvane writes, and what it never leaves behind.

  check_outputs.py QUORVANE --library PATH [--emulator PROGRAM]

Checks, each a named case:
  - batch -o naming an input (the same path, another spelling, a hard or a
    symbolic link, the design, standard input) is refused with exit 2 and
    leaves the input as it was;
  - batch -o FILE writes what standard output gets, replacing FILE only when
    the run succeeds: a failed run leaves FILE as it was, and no run leaves a
    temporary file; a new file gets the usual permissions, a replaced one
    keeps its own; a symbolic link stays a link; a pipe is written in place;
  - SIGINT, SIGTERM and SIGHUP stop a running batch -o (no output file, no
    temporary) and a running slow estimate, with the signal's status;
  - a slow estimate says so on stderr before it starts, and shows its time
    on a terminal;
  - --library NAME with NAME a file in the working folder loads that file,
    whatever the system's search path holds; --version names the library
    loaded, or says none could be loaded.
With --emulator (Wine for the Windows build) the cases that need POSIX
signals, links, pipes or terminals are left out, but for SIGINT, which Wine
delivers as the console's Ctrl-C.
Only the standard library is used.
"""
import argparse
import os
import pty
import re
import resource
import select
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time

from cli_harness import PREFIX, check, finish, run as run_program, set_emulator

LIBRARY = []  # the built library, for the cases that load it


def run(exe, args, cwd, stdin=None, env=None):
    return run_program(exe, args, cwd=cwd, stdin=stdin, env=env)


def listing(folder):
    return sorted(os.listdir(folder))


MATRIX = "id\ts1\ts2\ts3\ts4\ts5\ts6\ng1\t1\t5\t3\t0\t4\t9\ng2\t0\t4\t9\t2\t2\t1\ng3\t7\t1\t3\t8\t0\t2\n"
DESIGN = "sample\tgroup\ns1\ta\ns2\ta\ns3\tb\ns4\tb\ns5\tc\ns6\tc\n"
BAD_MATRIX = "id\ts1\ts2\ts3\ts4\ts5\ts6\ng1\t1\t5\t3\t0\t4\t9\ng2\t0\t-4\t9\t2\t2\t1\n"


def write(path, text, mode=None):
    with open(path, "w", newline="") as f:
        f.write(text)
    if mode is not None:
        os.chmod(path, mode)


def big_matrix(path, rows=400000):
    """A matrix that takes a single thread several seconds."""
    with open(path, "w") as f:
        f.write("id\t" + "\t".join(f"s{i}" for i in range(12)) + "\n")
        for r in range(rows):
            f.write(f"g{r}\t" + "\t".join(str((r * 7 + i * 13) % 97 + (i % 3) * 20) for i in range(12))
                    + "\n")


def wait_for(predicate, seconds=60):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.01)
    return False


def refusals(exe, tmp):
    write(os.path.join(tmp, "m.tsv"), MATRIX)
    write(os.path.join(tmp, "d.tsv"), DESIGN)
    links = not PREFIX
    if links:
        os.link(os.path.join(tmp, "m.tsv"), os.path.join(tmp, "hard.tsv"))
        os.symlink("m.tsv", os.path.join(tmp, "soft.tsv"))
    cases = [
        ("same path", ["m.tsv", "--design", "d.tsv", "-o", "m.tsv"], None,
         r"-o 'm\.tsv': expected a file that is not an input, found the matrix 'm\.tsv'\n"),
        ("another spelling", ["m.tsv", "--design", "d.tsv", "-o", "./m.tsv"], None,
         r"found the matrix 'm\.tsv' \(the same file\)"),
        ("the design", ["m.tsv", "--design", "d.tsv", "-o", "d.tsv"], None, r"found the design 'd\.tsv'"),
    ]
    if links:
        # (Wine does not identify a redirected standard input with the file.)
        cases += [
            ("the matrix as standard input", ["-", "--design", "d.tsv", "-o", "m.tsv"], "m.tsv",
             r"found the matrix \(standard input\) \(the same file\)"),
            ("a hard link", ["m.tsv", "--design", "d.tsv", "-o", "hard.tsv"], None,
             r"-o 'hard\.tsv': expected a file that is not an input, found the matrix 'm\.tsv' \(the same file\)"),
            ("a symbolic link", ["m.tsv", "--design", "d.tsv", "-o", "soft.tsv"], None,
             r"found the matrix 'm\.tsv' \(the same file\)"),
            ("the link as input", ["soft.tsv", "--design", "d.tsv", "-o", "m.tsv"], None,
             r"found the matrix 'soft\.tsv' \(the same file\)"),
        ]
    before = listing(tmp)
    for name, args, stdin, pattern in cases:
        stdin_file = open(os.path.join(tmp, stdin), "rb") if stdin else subprocess.DEVNULL
        code, out, err = run(exe, ["batch"] + args, tmp, stdin=stdin_file)
        if stdin:
            stdin_file.close()
        with open(os.path.join(tmp, "m.tsv")) as f:
            matrix = f.read()
        with open(os.path.join(tmp, "d.tsv")) as f:
            design = f.read()
        check(f"-o over an input refused: {name}",
              code == 2 and out == "" and re.search(pattern, err) and matrix == MATRIX
              and design == DESIGN and listing(tmp) == before,
              f"exit {code}, stdout {out[:200]!r}, stderr {err!r}")


def replacements(exe, tmp):
    write(os.path.join(tmp, "m.tsv"), MATRIX)
    write(os.path.join(tmp, "d.tsv"), DESIGN)
    write(os.path.join(tmp, "bad.tsv"), BAD_MATRIX)
    code, want, err = run(exe, ["batch", "m.tsv", "--design", "d.tsv"], tmp)
    check("batch to standard output", code == 0 and want.count("\n") == 4, err)
    want = want.replace("\r\n", "\n")

    def output():
        with open(os.path.join(tmp, "out.tsv"), newline="") as f:
            return f.read().replace("\r\n", "\n")

    posix = not PREFIX and os.name == "posix"
    out_path = os.path.join(tmp, "out.tsv")
    if os.path.exists(out_path):
        os.remove(out_path)
    before = listing(tmp)
    code, out, err = run(exe, ["batch", "m.tsv", "--design", "d.tsv", "-o", "out.tsv"], tmp)
    mode = stat.S_IMODE(os.stat(out_path).st_mode) if os.path.exists(out_path) else None
    umask = os.umask(0)
    os.umask(umask)
    check("-o writes a new file, nothing else",
          code == 0 and out == "" and output() == want and listing(tmp) == sorted(before + ["out.tsv"])
          and (not posix or mode == 0o666 & ~umask),
          f"exit {code}, stderr {err!r}, mode {mode}, files {listing(tmp)}")

    write(out_path, "old\n", 0o600 if posix else None)
    owner = posix and os.geteuid() == 0  # only root can give a file away
    if owner:
        os.chown(out_path, 4321, 4322)
    before = listing(tmp)
    code, out, err = run(exe, ["batch", "m.tsv", "--design", "d.tsv", "-o", "out.tsv"], tmp)
    kept = os.stat(out_path)
    check("-o replaces a file, keeping its permissions (and owner)",
          code == 0 and output() == want and listing(tmp) == before
          and (not posix or stat.S_IMODE(kept.st_mode) == 0o600)
          and (not owner or (kept.st_uid, kept.st_gid) == (4321, 4322)), err)

    # A failed run, a bad row after good ones: on standard output the good
    # rows stream; under -o the file keeps its old content.
    write(out_path, "old\n")
    code, out, err = run(exe, ["batch", "bad.tsv", "--design", "d.tsv", "-o", "out.tsv"], tmp)
    check("a failed run leaves the -o file as it was",
          code == 1 and output() == "old\n" and listing(tmp) == before
          and "bad.tsv:3:6: row 'g2': expected" in err, err)
    os.remove(out_path)
    code, out, err = run(exe, ["batch", "bad.tsv", "--design", "d.tsv", "-o", "out.tsv"], tmp)
    check("a failed run leaves no -o file", code == 1 and listing(tmp) == sorted(set(before) - {"out.tsv"}),
          f"{err!r} {listing(tmp)}")

    code, out, err = run(exe, ["batch", "m.tsv", "--design", "d.tsv", "-o", os.path.join("no", "such", "dir", "o.tsv")], tmp)
    check("-o in a folder that does not exist", code == 1 and out == "" and
          "cannot create a temporary file beside" in err, err)

    if not posix:
        return
    # A link is followed: the file it points to is replaced, the link stays.
    write(os.path.join(tmp, "target.tsv"), "old\n")
    os.symlink("target.tsv", os.path.join(tmp, "link.tsv"))
    code, out, err = run(exe, ["batch", "m.tsv", "--design", "d.tsv", "-o", "link.tsv"], tmp)
    with open(os.path.join(tmp, "target.tsv")) as f:
        target = f.read()
    check("-o through a symbolic link replaces its target",
          code == 0 and os.path.islink(os.path.join(tmp, "link.tsv")) and target == want, err)

    # A pipe is no file to replace: it is written in place.
    fifo = os.path.join(tmp, "pipe")
    os.mkfifo(fifo)
    got = []
    reader = threading.Thread(target=lambda: got.append(open(fifo).read()))
    reader.start()
    code, out, err = run(exe, ["batch", "m.tsv", "--design", "d.tsv", "-o", "pipe"], tmp)
    reader.join(60)
    check("-o to a pipe streams into it",
          code == 0 and got == [want] and stat.S_ISFIFO(os.stat(fifo).st_mode), err)


def interrupts(exe, tmp):
    big = os.path.join(tmp, "big.tsv")
    big_matrix(big)
    labels = ",".join(["a"] * 4 + ["b"] * 4 + ["c"] * 4)
    # Under Wine, SIGINT arrives as the console's Ctrl-C event (exit 130);
    # its SIGTERM ends the process as Windows' TerminateProcess would, which
    # nothing can catch.
    cases = ((signal.SIGINT, False, 130),) if PREFIX else \
        ((signal.SIGINT, False, -signal.SIGINT), (signal.SIGTERM, True, -signal.SIGTERM),
         (signal.SIGHUP, False, -signal.SIGHUP), (signal.SIGQUIT, True, -signal.SIGQUIT))
    for sig, existed, status in cases:
        out_path = os.path.join(tmp, "out.tsv")
        if existed:
            write(out_path, "old\n")
        elif os.path.exists(out_path):
            os.remove(out_path)
        before = listing(tmp)
        p = subprocess.Popen(PREFIX + [exe, "batch", "big.tsv", "--groups", labels, "--threads", "1",
                                       "-o", "out.tsv"],
                             cwd=tmp, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             preexec_fn=None if PREFIX else no_core_dump)
        # Signalled once it is writing: its temporary is there.
        writing = wait_for(lambda: len(listing(tmp)) > len(before) or p.poll() is not None)
        running = p.poll() is None
        p.send_signal(sig)
        try:
            p.wait(30)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
        if PREFIX:
            # The handler deletes the temporary while it is still open (shared
            # for deletion), so it goes when its handle closes; Wine's server
            # closes a terminated process's handles a moment after the exit
            # status is known.
            wait_for(lambda: listing(tmp) == before, 5)
        old = open(out_path).read() if os.path.exists(out_path) else None
        check(f"{signal.Signals(sig).name} stops batch -o and leaves no partial file",
              writing and running and p.returncode == status and listing(tmp) == before
              and old == ("old\n" if existed else None),
              f"running {running}, exit {p.returncode}, files {listing(tmp)} (before {before}), "
              f"stderr {p.stderr.read()[:300]!r}")
        p.stdout.close()
        p.stderr.close()


def no_core_dump():
    """In the child, before it runs: SIGQUIT's core dump would be a file in
    the folder whose listing the checks compare."""
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def under_limits(exe, tmp):
    """batch -o where the system refuses resources, as HPC schedulers do: an
    address-space cap that leaves room for few of the threads asked for
    (ulimit -v), and a file-size cap that the output passes (ulimit -f).
    Never an abort or a kill: the run goes on with the threads it could
    start and writes the same TSV, or ends with a message naming the cause;
    no temporary is left beside the output either way."""
    big = os.path.join(tmp, "big.tsv")
    big_matrix(big, rows=20000)
    labels = ",".join(["a"] * 4 + ["b"] * 4 + ["c"] * 4)
    code, want, err = run(exe, ["batch", "big.tsv", "--groups", labels], tmp)
    before = listing(tmp)

    def limited(kind, value):
        def set_limit():
            no_core_dump()
            resource.setrlimit(kind, (value, value))
        return set_limit

    for cap in (300, 200, 120):
        p = subprocess.run([exe, "batch", "big.tsv", "--groups", labels, "--threads", "400",
                            "-o", "out.tsv"], cwd=tmp, capture_output=True, timeout=300,
                           preexec_fn=limited(resource.RLIMIT_AS, cap << 20))
        err = p.stderr.decode(errors="replace")
        wrote = os.path.exists(os.path.join(tmp, "out.tsv"))
        same = wrote and open(os.path.join(tmp, "out.tsv")).read() == want
        check(f"batch -o under a {cap} MB address-space cap: no abort, no temporary",
              (p.returncode == 0 and same and "could start only" in err) or
              (p.returncode == 1 and not wrote and "out of memory" in err),
              f"exit {p.returncode}, output {'the same' if same else wrote}, stderr {err[:300]!r}, "
              f"files {listing(tmp)}")
        if wrote:
            os.remove(os.path.join(tmp, "out.tsv"))
        check(f"no temporary after the {cap} MB cap", listing(tmp) == before, str(listing(tmp)))

    p = subprocess.run([exe, "batch", "big.tsv", "--groups", labels, "-o", "out.tsv"], cwd=tmp,
                       capture_output=True, timeout=300,
                       preexec_fn=limited(resource.RLIMIT_FSIZE, 64 << 10))
    err = p.stderr.decode(errors="replace")
    check("batch -o past a file-size cap: an error naming it, no temporary",
          p.returncode == 1 and re.search(r"^quorvane: cannot write 'out\.tsv': File too large\n$", err)
          and listing(tmp) == before, f"exit {p.returncode}, stderr {err!r}, files {listing(tmp)}")


def slow_estimate(exe, tmp):
    # 30 counts near 10^8: about 3 * 10^9 terms an evaluation, seconds each.
    path = os.path.join(tmp, "huge.csv")
    counts = [90000000 + 7919 * 1000 * i for i in range(30)]
    write(path, "".join(f"{'ABC'[i % 3]},{y}\n" for i, y in enumerate(counts)))
    total = sum(counts)

    # By the default, the MLE, whose cost does not grow with the counts'
    # size: no announcement, an estimate at once.
    code, out, err = run(exe, ["estimate", "huge.csv"], tmp)
    check("the MLE of the same data is not announced", code == 0 and err == "" and
          "method      mle" in out, f"exit {code}\n{err}")

    # By the library's method: announced before it starts; stopped by
    # SIGINT, nothing on stdout.
    p = subprocess.Popen([exe, "estimate", "--method", "library", "huge.csv"], cwd=tmp, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    first = p.stderr.readline().decode()
    m = re.match(r"^quorvane: estimate: the counts sum to ([0-9.e+]+), so the estimate sums about "
                 r"([0-9.e+]+) terms \(21 evaluations of the score, one term per unit of count, fewer "
                 r"with the exact shortcuts\); one evaluation took [0-9.e+-]+ s here: about \d+ (s|min|h) "
                 r"in all\n$", first)
    announced = bool(m) and abs(float(m.group(1)) - total) <= 1e-3 * total and \
        abs(float(m.group(2)) - 21 * total) <= 0.02 * 21 * total
    running = p.poll() is None
    p.send_signal(signal.SIGINT)
    try:
        p.wait(30)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
    check("a slow estimate is announced, and SIGINT stops it",
          announced and running and p.returncode == -signal.SIGINT and p.stdout.read() == b"",
          f"first line {first!r}, running {running}, exit {p.returncode}")
    p.stdout.close()
    p.stderr.close()

    # On a terminal, the time so far against the forecast.
    import pty
    leader, follower = pty.openpty()
    p = subprocess.Popen([exe, "estimate", "--method", "library", "huge.csv"], cwd=tmp, stdout=subprocess.PIPE,
                         stderr=follower)
    os.close(follower)
    seen = b""
    end = time.monotonic() + 120
    while time.monotonic() < end and not re.search(rb"\r\d+ (s|min|h) of about \d+ (s|min|h)\x1b\[K", seen):
        try:
            seen += os.read(leader, 4096)
        except OSError:
            break
    p.send_signal(signal.SIGTERM)
    p.wait(30)
    try:
        while True:
            chunk = os.read(leader, 4096)
            if not chunk:
                break
            seen += chunk
    except OSError:
        pass
    os.close(leader)
    check("a slow estimate shows its time on a terminal",
          re.search(rb"\r\d+ (s|min|h) of about \d+ (s|min|h)\x1b\[K", seen) and p.returncode == -signal.SIGTERM
          and seen.endswith(b"\n"), repr(seen[-300:]))
    p.stdout.close()


def progress_counts_finished_rows(exe, tmp):
    """The progress line (standard error on a terminal) counts the rows
    finished, not the rows written: while one slow row at the top holds
    back the output, the rows the other thread finishes are counted."""
    heavy = [9000000 + 7919 * 100 * i for i in range(12)]
    write(os.path.join(tmp, "slow_first.tsv"), "id\t" + "\t".join(f"s{i}" for i in range(12)) + "\n" +
          "heavy\t" + "\t".join(map(str, heavy)) + "\n" +
          "".join(f"g{r}\t" + "\t".join(str((r * 7 + i) % 13) for i in range(12)) + "\n"
                  for r in range(3000)))
    labels = ",".join(["a"] * 4 + ["b"] * 4 + ["c"] * 4)
    leader, follower = pty.openpty()
    p = subprocess.Popen([exe, "batch", "slow_first.tsv", "--groups", labels, "--method", "library",
                          "--library", LIBRARY[0], "--threads", "2", "-o", "out.tsv"], cwd=tmp,
                         stdout=subprocess.DEVNULL, stderr=follower)
    os.close(follower)
    seen = b""
    end = time.monotonic() + 1.5
    while time.monotonic() < end and p.poll() is None:
        ready, _, _ = select.select([leader], [], [], 0.1)
        if ready:
            try:
                seen += os.read(leader, 65536)
            except OSError:
                break
    running = p.poll() is None
    p.send_signal(signal.SIGTERM)
    p.wait(30)
    os.close(leader)
    counts = [int(n) for n in re.findall(rb"\r(\d+) rows, ", seen)]
    check("progress counts finished rows while a slow row holds the output back",
          running and counts and max(counts) > 0, f"running {running}, progress {seen[-300:]!r}")


def library_by_name(exe, library, tmp):
    """--library NAME with NAME a file here: that file, not the search path's copy."""
    here = os.path.join(tmp, "here")
    decoy = os.path.join(tmp, "decoy")
    os.mkdir(here)
    os.mkdir(decoy)
    name = os.path.basename(library)
    with open(library, "rb") as src, open(os.path.join(here, name), "wb") as dst:
        dst.write(src.read())
    # On the search path, under the same name, a library without the functions.
    with open(os.path.join(decoy, name), "wb") as dst, open("/lib/x86_64-linux-gnu/libm.so.6"
                                                           if os.path.exists("/lib/x86_64-linux-gnu/libm.so.6")
                                                           else library, "rb") as src:
        dst.write(src.read())
    write(os.path.join(here, "t.csv"), "A,1\nA,5\nB,0\nB,7\nC,3\nC,12\n")
    env = dict(os.environ, LD_LIBRARY_PATH=decoy)
    env.pop("QUORVANE_LIBRARY", None)
    code, out, err = run(exe, ["--library", name, "estimate", "t.csv"], here, env=env)
    check("--library NAME loads the file NAME in the working folder",
          code == 0 and re.search(r"^outcome +", out, re.M), err)
    code, out, err = run(exe, ["--library", name, "--version"], here, env=env)
    check("--version names the library loaded",
          code == 0 and re.match(r"^quorvane \d+\.\d+\.\d+\nlibrary (.+)\n", out)
          and os.path.realpath(out.splitlines()[1][len("library "):]) == os.path.realpath(os.path.join(here, name)),
          out + err)


def version(exe, library, tmp):
    code, out, err = run(exe, ["--library", library, "--version"], tmp)
    lines = out.replace("\r\n", "\n").splitlines()
    check("--version: the version and the library's path",
          code == 0 and len(lines) == 4 and re.match(r"^quorvane \d+\.\d+\.\d+$", lines[0])
          and lines[1].startswith("library ")
          and re.split(r"[\\/]", lines[1])[-1] == os.path.basename(library),
          out + err)
    code, out, err = run(exe, ["--library", "nowhere-" + os.path.basename(library), "--version"], tmp)
    check("--version without a library: says so, exit 0",
          code == 0 and re.match(r"^quorvane \d+\.\d+\.\d+\r?\nlibrary not found\r?\n", out)
          and "cannot load the Quorvane library" in err and "nowhere-" in err, out + err)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("quorvane")
    ap.add_argument("--library", required=True)
    ap.add_argument("--emulator", default="")
    # ThreadSanitizer holds a signal back until the thread it lands on calls
    # into the runtime, which the library's sums never do: under it a
    # signal waits for the whole estimate, so that case cannot be checked.
    ap.add_argument("--signals-held-in-loops", action="store_true")
    # A sanitizer's runtime reserves terabytes of shadow memory at start: no
    # address-space cap can be set under it.
    ap.add_argument("--sanitized", action="store_true")
    a = ap.parse_args()
    exe = os.path.abspath(a.quorvane)
    a.library = os.path.abspath(a.library)
    LIBRARY.append(a.library)
    set_emulator(a.emulator)
    for name, case in (("refusals", lambda t: refusals(exe, t)),
                       ("replacements", lambda t: replacements(exe, t)),
                       ("version", lambda t: version(exe, a.library, t))):
        with tempfile.TemporaryDirectory() as tmp:
            case(tmp)
    if sys.platform.startswith("linux"):
        with tempfile.TemporaryDirectory() as tmp:
            interrupts(exe, tmp)
    if not PREFIX and not a.sanitized and sys.platform.startswith("linux"):
        with tempfile.TemporaryDirectory() as tmp:
            under_limits(exe, tmp)
    if not PREFIX and sys.platform.startswith("linux"):
        cases = [lambda t: library_by_name(exe, a.library, t)]
        if not a.signals_held_in_loops:
            cases.insert(0, lambda t: slow_estimate(exe, t))
            cases.insert(1, lambda t: progress_counts_finished_rows(exe, t))
        for case in cases:
            with tempfile.TemporaryDirectory() as tmp:
                case(tmp)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
