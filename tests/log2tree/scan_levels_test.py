#!/usr/bin/env python3
"""The program at every level of the reader's searches (LOG2TREE_SCAN), on one thread and reading
ahead on several: the same file, byte for byte, and the same console, on a log whose last rows hold
numbers of every form the reader converts on its slow paths and then a token that stops it."""
import os
import subprocess
import sys
import tempfile

LEVELS = ["scalar", "swar", "sse2", "avx2"]


def main():
    program, example = os.path.abspath(sys.argv[1]), sys.argv[2]
    with open(example, "rb") as f:
        log = f.read()
    lines = log.split(b"\r\n")
    row = lines[1].split(b"\t")
    odd = list(row)
    forms = [b"+1.5E+3", b".5", b"5.", b"1e-45", b"3.4028235e38", b"0." + b"0" * 40 + b"1",
             b"123456789012345678901234567890", b"1.00000005960464477539062500000001", b"-0", b"0E-99999"]
    for i, form in enumerate(forms):
        odd[3 + i] = form
    stop = list(row)
    stop[40] = b"inf"
    data = log + b"\t \t".join(odd) + b"\r\n" + b"  ".join(row) + b"\n" + b"\t".join(stop) + b"\r\n"
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "log.txt")
        with open(path, "wb") as f:
            f.write(data)
        results = {}
        for threads in ("1", "4"):
            for level in LEVELS:
                # The file records its name: the same name in a folder of each run's own.
                os.mkdir(os.path.join(tmp, f"{level}-{threads}"))
                out = os.path.join(f"{level}-{threads}", "tree.root")
                env = dict(os.environ, LOG2TREE_SCAN=level, SOURCE_DATE_EPOCH="1700000000")
                run = subprocess.run([program, "--threads", threads, "--no-pause", "--output", "tree.root", path],
                                     env=env, capture_output=True, timeout=120, cwd=os.path.join(tmp, f"{level}-{threads}"))
                with open(os.path.join(tmp, out), "rb") as f:
                    tree = f.read()
                console = (run.returncode, run.stdout, run.stderr)
                results[(level, threads)] = (tree, console)
        first_key = ("scalar", "1")
        first = results[first_key]
        if b"2803" not in first[1][2] or b"inf" not in first[1][2]:
            print("the run did not stop at the token inf:", first[1])
            return 1
        failed = 0
        for key, got in results.items():
            if got[0] != first[0]:
                print(f"{key}: the file differs from {first_key}'s")
                failed = 1
            if got[1][0] != first[1][0] or got[1][2] != first[1][2]:
                print(f"{key}: status or standard error differ from {first_key}'s:", got[1], first[1])
                failed = 1
        if not failed:
            print(f"{len(results)} runs, one file of {len(first[0])} bytes")
        return failed


if __name__ == "__main__":
    sys.exit(main())
