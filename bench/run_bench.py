#!/usr/bin/env python3
"""run_bench.py - times build/log2tree against the floor program on generated logs of growing length.

Builds nothing: it takes a build directory (default build/) holding log2tree and the bench/
programs (make_log, bench_floor; cmake option LOG2TREE_BUILD_BENCH, on by default). Logs are
generated once per (rows, seed) and cached. log2tree runs as users run it: in a working directory
that holds the log at its compiled-in relative path, standard input from /dev/null, writing
tree.root there. Each measurement alternates log2tree and floor runs and reports medians.
"""

import argparse
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

LOG_PATH = "C:/Users/Ubrin/Root/Brenmoor/TE1AES007.txt"
MB = 1e6


def run_timed(argv, cwd, stdout_path):
    """Runs a program to its end; returns (wall seconds, CPU seconds, peak RSS in bytes, exit status)."""
    with open(os.devnull, "rb") as devnull, open(stdout_path, "wb") as out:
        start = time.perf_counter()
        proc = subprocess.Popen(argv, cwd=cwd, stdin=devnull, stdout=out, stderr=subprocess.STDOUT)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024, proc.returncode


def parse_fields(line):
    return dict(item.split("=", 1) for item in line.split()[1:] if "=" in item)


class Bench:
    def __init__(self, args):
        self.args = args
        build = os.path.abspath(args.build_dir)
        tools = os.path.abspath(args.tools_dir or os.path.join(build, "bench"))
        self.make_log = os.path.join(tools, "make_log")
        self.floor = os.path.join(tools, "bench_floor")
        self.log2tree = os.path.abspath(args.log2tree or os.path.join(build, "log2tree"))
        for tool in (self.make_log, self.floor):
            if not os.access(tool, os.X_OK):
                sys.exit(f"run_bench: {tool} not found; build the bench/ targets first")
        self.have_log2tree = os.access(self.log2tree, os.X_OK) and not args.floor_only
        if not self.have_log2tree and not args.floor_only:
            print(f"run_bench: {self.log2tree} not found; timing the floor only", file=sys.stderr)
        self.cache = os.path.abspath(args.cache or os.path.join(tempfile.gettempdir(), "log2tree-bench"))
        os.makedirs(self.cache, exist_ok=True)

    def log_file(self, rows):
        path = os.path.join(self.cache, f"log-{rows}-seed{self.args.seed}.txt")
        if not os.path.exists(path):
            part = path + ".part"
            with open(part, "wb") as out:
                subprocess.run([self.make_log, str(rows), str(self.args.seed)], stdout=out, check=True)
            os.replace(part, path)
        return path

    def workdir(self, rows, log):
        """A working directory with the log where log2tree looks for it."""
        work = os.path.join(self.cache, f"run-{rows}")
        target = os.path.join(work, LOG_PATH)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if os.path.lexists(target):
            os.remove(target)
        try:
            os.link(log, target)
        except OSError:
            os.symlink(log, target)
        return work

    def run_floor(self, log, work, deflate=None):
        argv = [self.floor, log, os.path.join(work, "floor.out")]
        if deflate:
            argv[1:1] = ["--deflate", deflate]
        wall, cpu, rss, rc = run_timed(argv, work, os.path.join(work, "floor.txt"))
        with open(os.path.join(work, "floor.txt")) as f:
            first = f.readline()
        if rc != 0 or not first.startswith("floor "):
            sys.exit(f"run_bench: bench_floor failed ({rc}): {first}")
        fields = parse_fields(first)
        return {"wall": wall, "cpu": cpu, "rss": rss, "out": int(fields["output_bytes"]),
                "deflate_s": float(fields["deflate_seconds"]), "lib": fields["deflate"]}

    def run_log2tree(self, work):
        tree = os.path.join(work, "tree.root")
        if os.path.exists(tree):
            os.remove(tree)
        wall, cpu, rss, rc = run_timed([self.log2tree], work, os.path.join(work, "log2tree.txt"))
        if rc != 0 or not os.path.exists(tree):
            sys.exit(f"run_bench: log2tree failed with status {rc}; see {work}/log2tree.txt")
        return {"wall": wall, "cpu": cpu, "rss": rss, "out": os.path.getsize(tree)}

    def measure(self, rows):
        log = self.log_file(rows)
        work = self.workdir(rows, log)
        size = os.path.getsize(log)
        conv, floor = [], []
        # One warm-up of each, so that every timed run reads the log from the page cache.
        runs = self.args.runs + 1
        for i in range(runs):
            if self.have_log2tree:
                r = self.run_log2tree(work)
                if i:
                    conv.append(r)
            r = self.run_floor(log, work)
            if i:
                floor.append(r)
        return {"rows": rows, "bytes": size, "conv": conv, "floor": floor}

    def compare_deflate(self, rows):
        log = self.log_file(rows)
        work = self.workdir(rows, log)
        libs = ["zlib", "libdeflate", "isal"]
        results = {lib: [] for lib in libs}
        for i in range(self.args.runs + 1):
            for lib in libs:
                r = self.run_floor(log, work, lib)
                if i:
                    results[lib].append(r)
        return os.path.getsize(log), results


def median(runs, key):
    return statistics.median(r[key] for r in runs)


def machine():
    cpu = platform.processor() or "?"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{cpu}, {os.cpu_count()} logical CPUs, {platform.system()} {platform.release()}"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build-dir", default="build", help="holds log2tree and bench/ (default: build)")
    ap.add_argument("--tools-dir", help="where make_log and bench_floor are (default: BUILD/bench)")
    ap.add_argument("--log2tree", help="the converter to time (default: BUILD/log2tree)")
    ap.add_argument("--rows", default="10000,100000,1000000", help="comma-separated log lengths")
    ap.add_argument("--runs", type=int, default=5, help="timed runs of each program per length (default 5)")
    ap.add_argument("--seed", type=int, default=1, help="make_log seed (default 1)")
    ap.add_argument("--cache", help="where generated logs are kept (default: TMPDIR/log2tree-bench)")
    ap.add_argument("--deflate-rows", type=int, default=100000,
                    help="log length for the deflate library comparison on the floor (0: skip)")
    ap.add_argument("--floor-only", action="store_true", help="do not run log2tree")
    ap.add_argument("--micro", action="store_true",
                    help="also run bench_parse on the deflate-rows log and bench_write (1 000 000 entries)")
    args = ap.parse_args()
    bench = Bench(args)

    print(f"machine: {machine()}")
    print(f"log2tree: {bench.log2tree if bench.have_log2tree else '(not run)'}; logs cached in {bench.cache}")
    print(f"medians of {args.runs} runs after one warm-up; page cache warm\n")
    head = ("| rows | log MB | log2tree s | rows/s | MB/s | tree.root MB | peak RSS MB "
            "| floor s | floor MB/s | floor out MB | log2tree/floor | same, CPU time |")
    print(head)
    print("|---:" * (head.count("|") - 1) + "|")
    for rows in (int(r) for r in args.rows.split(",")):
        m = bench.measure(rows)
        fl = median(m["floor"], "wall")
        cells = [f"{rows:,}", f"{m['bytes'] / MB:.1f}"]
        if m["conv"]:
            cv = median(m["conv"], "wall")
            cells += [f"{cv:.3f}", f"{rows / cv:,.0f}", f"{m['bytes'] / MB / cv:.1f}",
                      f"{m['conv'][0]['out'] / MB:.2f}", f"{max(r['rss'] for r in m['conv']) / MB:.1f}"]
        else:
            cells += ["-"] * 5
        cells += [f"{fl:.3f}", f"{m['bytes'] / MB / fl:.1f}", f"{m['floor'][0]['out'] / MB:.2f}"]
        if m["conv"]:
            cells += [f"{cv / fl:.2f}", f"{median(m['conv'], 'cpu') / median(m['floor'], 'cpu'):.2f}"]
        else:
            cells += ["-", "-"]
        print("| " + " | ".join(cells) + " |", flush=True)

    if args.deflate_rows:
        size, results = bench.compare_deflate(args.deflate_rows)
        print(f"\nfloor by deflate library, level 1, {args.deflate_rows:,} rows ({size / MB:.1f} MB of log)\n")
        print("| library | floor s | floor MB/s | deflate s | deflate share | compressed MB |")
        print("|---|---:|---:|---:|---:|---:|")
        for lib, runs in results.items():
            w, d = median(runs, "wall"), median(runs, "deflate_s")
            print(f"| {lib} | {w:.3f} | {size / MB / w:.1f} | {d:.3f} | {100 * d / w:.0f}% | {runs[0]['out'] / MB:.2f} |")

    if args.micro:
        tools = os.path.dirname(bench.floor)
        rows = args.deflate_rows or 100000
        print(f"\nbench_parse on {rows:,} rows:", flush=True)
        subprocess.run([os.path.join(tools, "bench_parse"), bench.log_file(rows)], check=True)
        print("\nbench_write:", flush=True)
        out = os.path.join(bench.cache, "bench_write.root")
        subprocess.run([os.path.join(tools, "bench_write"), "1000000", "--output", out, "--repeat", "3"], check=True)
        os.remove(out)


if __name__ == "__main__":
    main()
