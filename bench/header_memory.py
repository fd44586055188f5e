#!/usr/bin/env python3
"""header_memory.py - peak memory of log2tree on a log whose header line is very long.

The header line is echoed to the console as it is read, so the run's peak RSS stays that of an
ordinary run, whatever the line's length. This writes a log of one header line of --mb megabytes
(printable bytes, no line feed until its end) and a few rows, runs BUILD/log2tree on it with standard
output to a file and standard input from /dev/null, and reports the child's own peak RSS (wait4's
rusage), the exit status, and whether standard output holds the header line byte for byte.

usage: python3 bench/header_memory.py [--build-dir build] [--mb 150] [--limit-mb 64]
Exits 1 when the peak RSS is at or above --limit-mb or the output is not what it should be.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

LOG_PATH = "C:/Users/Ubrin/Root/Brenmoor/TE1AES007.txt"
ROW = "10/23/2012 3:45:12 PM " + " ".join(["1.5"] * 66) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--mb", type=int, default=150, help="length of the header line in MB (10^6 bytes)")
    parser.add_argument("--limit-mb", type=float, default=64)
    args = parser.parse_args()
    program = os.path.abspath(os.path.join(args.build_dir, "log2tree"))
    work = tempfile.mkdtemp(prefix="log2tree-header-")
    try:
        log = os.path.join(work, LOG_PATH)
        os.makedirs(os.path.dirname(log))
        header_bytes = args.mb * 1000 * 1000
        piece = b"Date Time AM/PM Eacc std_Eacc Qo std_Qo Pinc_correct std_Pinc_correct \t"
        with open(log, "wb") as f:
            left = header_bytes
            chunk = piece * (1 << 14)
            while left > 0:
                f.write(chunk[:left])
                left -= min(left, len(chunk))
            f.write(b"\n" + ROW.encode() * 3)
        out_path = os.path.join(work, "stdout.txt")
        with open(os.devnull, "rb") as devnull, open(out_path, "wb") as out:
            proc = subprocess.Popen([program], cwd=work, stdin=devnull, stdout=out, stderr=subprocess.PIPE)
            _, status, usage = os.wait4(proc.pid, 0)
            stderr = proc.stderr.read()
        rss_mb = usage.ru_maxrss * 1024 / 1e6
        code = os.waitstatus_to_exitcode(status)
        # The header line is the third line of standard output.
        with open(out_path, "rb") as out, open(log, "rb") as f:
            out.readline()
            out.readline()
            same = True
            left = header_bytes
            while left > 0:
                n = min(left, 1 << 20)
                if out.read(n) != f.read(n):
                    same = False
                    break
                left -= n
            same = same and out.read(1) == b"\n"
        print(f"header line {header_bytes / 1e6:.0f} MB: peak RSS {rss_mb:.1f} MB (limit {args.limit_mb:g} MB), "
              f"exit status {code}, header echoed byte for byte: {'yes' if same else 'NO'}")
        if stderr:
            print(stderr.decode(errors="replace"), end="", file=sys.stderr)
        return 0 if rss_mb < args.limit_mb and same and code == 0 else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
