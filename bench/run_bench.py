#!/usr/bin/env python3
"""run_bench.py - times build/log2tree against the floor program on generated logs of growing length.

Builds nothing: it takes a build directory (default build/) holding log2tree and the bench/
programs (make_log, bench_floor; cmake option LOG2TREE_BUILD_BENCH, on by default). Logs are
generated once per (rows, seed) and cached. log2tree runs as users run it: in a working directory
that holds the log at its compiled-in relative path, standard input from /dev/null, writing
tree.root there. Each measurement runs the programs in rounds, every program once per round in
turn (the first round a warm-up), and reports medians. The floor of the tables deflates with
libdeflate (`bench_floor --deflate libdeflate`), whatever library rootio takes by default, so that
the ratios to it keep one yardstick.

With --threads, one table per log length compares log2tree at each thread count with the
single-thread floor, in time and in CPU seconds (user + system); --ceiling adds, for each count N of 2 or more, N floors run at once on the
same log (the time until the last ends, per log): what the machine gives N-way work that needs no
coordination, the limit for log2tree at N threads. With --formats, one table per log length puts
--format rntuple beside the tree at each thread count of --threads (default 1,8): times, their ratio in the same round, file sizes. A log2tree whose --help does not offer --threads is timed once per round in
today's way, as the single-thread variant.

Peak RSS is the program's own: each program runs under /usr/bin/time, so that its high-water mark
is not the Python process's (a child forked from Python starts with Python's memory counted).
"""

import argparse
import hashlib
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
# Any fixed time: with it the files that log2tree writes depend only on the log and the name.
SOURCE_DATE_EPOCH = "1412690712"
GNU_TIME = "/usr/bin/time"


def gnu_time_works():
    """Whether GNU time is there to report a child's peak RSS (-f %M -o FILE)."""
    if not os.access(GNU_TIME, os.X_OK):
        return False
    with tempfile.NamedTemporaryFile("r") as f:
        done = subprocess.run([GNU_TIME, "-f", "%M", "-o", f.name, "true"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return done.returncode == 0 and f.read().strip().isdigit()


USE_GNU_TIME = gnu_time_works()


def run_timed(argv, cwd, stdout_path, env=None):
    """Runs a program to its end; returns (wall seconds, CPU seconds, peak RSS in bytes, exit status).

    CPU time is the rusage of the waited-for child, which includes what it waited for itself.
    Under GNU time the peak RSS is the program's own; without it the child's high-water mark also
    holds the part of Python's memory that the fork carried, and is an upper bound."""
    rss_path = stdout_path + ".rss"
    launcher = [GNU_TIME, "-f", "%M", "-o", rss_path] if USE_GNU_TIME else []
    with open(os.devnull, "rb") as devnull, open(stdout_path, "wb") as out:
        start = time.perf_counter()
        proc = subprocess.Popen(launcher + argv, cwd=cwd, stdin=devnull, stdout=out, stderr=subprocess.STDOUT,
                                env=env)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    rss = usage.ru_maxrss * 1024
    if USE_GNU_TIME:
        # The last line is %M in KiB; a line before it tells of a non-zero status or a signal.
        with open(rss_path) as f:
            lines = f.read().split()
        rss = int(lines[-1]) * 1024 if lines and lines[-1].isdigit() else 0
        os.remove(rss_path)
    return wall, usage.ru_utime + usage.ru_stime, rss, proc.returncode


def parse_fields(line):
    return dict(item.split("=", 1) for item in line.split()[1:] if "=" in item)


def file_digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


# The floor of every table deflates with this library, so that the ratios to it do not move when
# rootio's default library changes.
FLOOR_DEFLATE = "libdeflate"


class Variant:
    """One program setting in a table: the floor, N floors at once (floors=N), or log2tree with a
    thread count (None: no --threads)."""

    def __init__(self, label, floor=False, threads=None, fmt=None, floors=None):
        self.label, self.floor, self.threads, self.fmt, self.floors = label, floor, threads, fmt, floors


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
        self.options = self.log2tree_options() if self.have_log2tree else set()

    def log2tree_options(self):
        """The options that this log2tree's --help names, of those the benchmark can use.

        A log2tree without a command line ignores --help and runs: in an empty directory it finds
        no log and ends at once, and its text names none of them."""
        scratch = tempfile.mkdtemp(prefix="help-", dir=self.cache)
        try:
            done = subprocess.run([self.log2tree, "--help"], cwd=scratch, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
            text = done.stdout.decode("utf-8", "replace")
        except (subprocess.TimeoutExpired, OSError):
            text = ""
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
        found = {opt for opt in ("--threads", "--no-pause", "--output") if opt in text}
        if "[LOG]" in text:
            found.add("LOG")
        return found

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

    def floor_argv(self, log, out, deflate=None):
        """The floor's command. The tables' floor deflates with libdeflate (the yardstick, whatever
        rootio's default library is), or with deflate when given."""
        deflate = deflate or FLOOR_DEFLATE
        return [self.floor, "--deflate", deflate, log, out]

    def run_floor(self, log, work, deflate=None):
        argv = self.floor_argv(log, os.path.join(work, "floor.out"), deflate)
        wall, cpu, rss, rc = run_timed(argv, work, os.path.join(work, "floor.txt"))
        with open(os.path.join(work, "floor.txt")) as f:
            first = f.readline()
        if rc != 0 or not first.startswith("floor "):
            sys.exit(f"run_bench: bench_floor failed ({rc}): {first}")
        fields = parse_fields(first)
        return {"wall": wall, "cpu": cpu, "rss": rss, "out": int(fields["output_bytes"]),
                "deflate_s": float(fields["deflate_seconds"]), "lib": fields["deflate"]}

    def run_floors_at_once(self, log, work, n):
        """n floors started together on the same log, each writing its own file: the time until the
        last one ends, per log, is what the machine gives n-way work that needs no coordination at
        all (CPU time likewise per log)."""
        procs = []
        start = time.perf_counter()
        for k in range(n):
            with open(os.path.join(work, f"floors-{k}.txt"), "wb") as out:
                procs.append(subprocess.Popen(self.floor_argv(log, os.path.join(work, f"floors-{k}.out")),
                                              cwd=work, stdin=subprocess.DEVNULL, stdout=out))
        cpu = 0.0
        for p in procs:
            _, status, usage = os.wait4(p.pid, 0)
            p.returncode = os.waitstatus_to_exitcode(status)
            if p.returncode != 0:
                sys.exit(f"run_bench: bench_floor failed ({p.returncode}) among {n} at once")
            cpu += usage.ru_utime + usage.ru_stime
        wall = time.perf_counter() - start
        for k in range(n):
            os.remove(os.path.join(work, f"floors-{k}.out"))
        return {"wall": wall / n, "cpu": cpu / n, "rss": None, "out": 0}

    def log2tree_argv(self, threads, log, fmt=None):
        """log2tree's command, writing tree.root in the working directory: with the command line where
        it has one, else as today (no arguments: the log at its compiled-in path under the working
        directory). The file records its name, so every variant writes the same one."""
        argv = [self.log2tree]
        if threads is not None:
            argv += ["--threads", str(threads)]
        if fmt:
            argv += ["--format", fmt]
        if "--no-pause" in self.options:
            argv.append("--no-pause")
        if {"LOG", "--output"} <= self.options:
            argv += ["--output", "tree.root", log]
        return argv

    def run_log2tree(self, work, log, threads=None, env=None, fmt=None):
        """One run; its file is then kept as tree-THREADS.root (tree-default.root without --threads;
        tree-FORMAT-THREADS.root with a format)."""
        name = f"{threads or 'default'}" if not fmt else f"{fmt}-{threads or 'default'}"
        written = os.path.join(work, "tree.root")
        tree = os.path.join(work, f"tree-{name}.root")
        for path in (written, tree):
            if os.path.exists(path):
                os.remove(path)
        console = os.path.join(work, f"log2tree-{name}.txt")
        wall, cpu, rss, rc = run_timed(self.log2tree_argv(threads, log, fmt), work, console, env)
        if rc != 0 or not os.path.exists(written):
            sys.exit(f"run_bench: log2tree failed with status {rc}; see {console}")
        os.replace(written, tree)
        return {"wall": wall, "cpu": cpu, "rss": rss, "out": os.path.getsize(tree), "tree": tree}

    def measure(self, rows, variants, env=None):
        """Runs every variant once per round, the first round a warm-up so that every timed run reads
        the log from the page cache. The order turns by one each round, so that no variant always
        follows the same one. Returns the log's size and, per variant, its timed runs and its time
        over the floor's in the same round."""
        log = self.log_file(rows)
        work = self.workdir(rows, log)
        runs = {v.label: [] for v in variants}
        ratios = {v.label: [] for v in variants}
        for i in range(self.args.runs + 1):
            order = variants[i % len(variants):] + variants[:i % len(variants)]
            got = {}
            for v in order:
                if v.floor:
                    got[v.label] = self.run_floor(log, work)
                elif v.floors:
                    got[v.label] = self.run_floors_at_once(log, work, v.floors)
                else:
                    got[v.label] = self.run_log2tree(work, log, v.threads, env, v.fmt)
            if i == 0:
                continue
            floor = next((got[v.label] for v in variants if v.floor), None)
            for v in variants:
                runs[v.label].append(got[v.label])
                if floor:
                    ratios[v.label].append(got[v.label]["wall"] / floor["wall"])
        return os.path.getsize(log), runs, ratios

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


def core_count():
    """Physical cores (distinct core and package ids in /proc/cpuinfo), or None where unknown."""
    cores, package, core = set(), None, None
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                key, _, value = line.partition(":")
                key = key.strip()
                if key == "physical id":
                    package = value.strip()
                elif key == "core id":
                    core = value.strip()
                elif not key and core is not None:
                    cores.add((package, core))
                    package = core = None
        if core is not None:
            cores.add((package, core))
    except OSError:
        pass
    return len(cores) or None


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
    cores = core_count()
    usable = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    return (f"{cpu}, {cores or '?'} cores, {os.cpu_count()} logical CPUs ({usable} available to this run), "
            f"{platform.system()} {platform.release()}")


def print_table(head, rows):
    print("| " + " | ".join(head) + " |")
    print("|" + "|".join("---" if i == 0 else "---:" for i in range(len(head))) + "|")
    for cells in rows:
        print("| " + " | ".join(cells) + " |", flush=True)


def length_table(bench, rows_list):
    """log2tree as today, next to the floor, per log length."""
    head = ["rows", "log MB", "log2tree s", "rows/s", "MB/s", "tree.root MB", "peak RSS MB",
            "floor s", "floor MB/s", "floor out MB", "log2tree/floor", "same, CPU time"]
    print_table(head, [])
    conv = Variant("log2tree")
    floor = Variant(f"floor ({FLOOR_DEFLATE})", floor=True)
    for rows in rows_list:
        size, runs, ratios = bench.measure(rows, [conv, floor] if bench.have_log2tree else [floor])
        fl = median(runs[floor.label], "wall")
        cells = [f"{rows:,}", f"{size / MB:.1f}"]
        c = runs.get("log2tree")
        if c:
            cv = median(c, "wall")
            cells += [f"{cv:.3f}", f"{rows / cv:,.0f}", f"{size / MB / cv:.1f}", f"{c[0]['out'] / MB:.2f}",
                      f"{max(r['rss'] for r in c) / MB:.1f}"]
        else:
            cells += ["-"] * 5
        cells += [f"{fl:.3f}", f"{size / MB / fl:.1f}", f"{runs[floor.label][0]['out'] / MB:.2f}"]
        if c:
            cells += [f"{statistics.median(ratios['log2tree']):.2f}",
                      f"{median(c, 'cpu') / median(runs[floor.label], 'cpu'):.2f}"]
        else:
            cells += ["-", "-"]
        print("| " + " | ".join(cells) + " |", flush=True)


def log2tree_env(bench):
    """The environment of log2tree's runs: SOURCE_DATE_EPOCH set (the same bytes at every thread
    count, deflated by libdeflate as the floor is), or with --no-epoch unset, as users run it
    (deflated by the build's default library, isa-l)."""
    if bench.args.no_epoch:
        return {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
    return dict(os.environ, SOURCE_DATE_EPOCH=SOURCE_DATE_EPOCH)


def thread_tables(bench, rows_list, threads, ceiling):
    """log2tree at each thread count next to the single-thread floor, one table per log length; with
    ceiling, also as many floors at once as each thread count, the machine's own limit."""
    floor = Variant(f"floor (1 thread, {FLOOR_DEFLATE})", floor=True)
    if "--threads" in bench.options:
        conv = [Variant("log2tree (default)" if t is None else f"log2tree --threads {t}", threads=t) for t in threads]
    else:
        print("log2tree has no --threads: timing it once, single-threaded, as it runs today\n")
        conv = [Variant("log2tree (single thread)")]
    floors = [Variant(f"{n} floors at once, per log", floors=n) for n in ceiling]
    env = log2tree_env(bench)
    for rows in rows_list:
        size, runs, ratios = bench.measure(rows, [floor] + conv + floors, env)
        print(f"{rows:,} rows ({size / MB:.1f} MB of log)\n")
        head = ["variant", "s", "rows/s", "MB/s", "CPU s", "peak RSS MB", "/ floor", "/ floor range",
                "CPU / floor's", "tree.root"]
        first = runs[conv[0].label][-1]["tree"]
        reference = file_digest(first)
        cells = []
        for v in [floor] + conv + floors:
            r = runs[v.label]
            w = median(r, "wall")
            rss = "-" if v.floors else f"{max(x['rss'] for x in r) / MB:.1f}"
            same = "-" if v.floor or v.floors or bench.args.no_epoch else ("reference" if v is conv[0] else
                                        ("same bytes" if file_digest(r[-1]["tree"]) == reference else "DIFFERS"))
            cells.append([v.label, f"{w:.3f}", f"{rows / w:,.0f}", f"{size / MB / w:.1f}", f"{median(r, 'cpu'):.3f}",
                          rss, f"{statistics.median(ratios[v.label]):.2f}",
                          f"{min(ratios[v.label]):.2f}-{max(ratios[v.label]):.2f}",
                          f"{median(r, 'cpu') / median(runs[floor.label], 'cpu'):.2f}", same])
        print_table(head, cells)
        print()


def format_tables(bench, rows_list, threads):
    """--format rntuple beside the tree at each thread count, one table per log length."""
    variants = []
    for t in threads:
        for fmt in ("ttree", "rntuple"):
            variants.append(Variant(f"{fmt} {t or 'default'}", threads=t, fmt=fmt))
    env = log2tree_env(bench)
    for rows in rows_list:
        size, runs, _ = bench.measure(rows, variants, env)
        print(f"{rows:,} rows ({size / MB:.1f} MB of log)\n")
        head = ["threads", "ttree s", "rntuple s", "rntuple / ttree", "range", "ttree MB", "rntuple MB",
                "size ratio", "ttree RSS MB", "rntuple RSS MB", "rntuple bytes"]
        cells = []
        reference = None
        for t in threads:
            tt, rn = runs[f"ttree {t or 'default'}"], runs[f"rntuple {t or 'default'}"]
            ratios = [b["wall"] / a["wall"] for a, b in zip(tt, rn)]
            digest = file_digest(rn[-1]["tree"])
            reference = reference or digest
            cells.append([f"{t or 'default'}", f"{median(tt, 'wall'):.3f}", f"{median(rn, 'wall'):.3f}",
                          f"{statistics.median(ratios):.2f}", f"{min(ratios):.2f}-{max(ratios):.2f}",
                          f"{tt[0]['out'] / MB:.2f}", f"{rn[0]['out'] / MB:.2f}", f"{rn[0]['out'] / tt[0]['out']:.3f}",
                          f"{max(x['rss'] for x in tt) / MB:.1f}", f"{max(x['rss'] for x in rn) / MB:.1f}",
                          "reference" if digest == reference and t == threads[0] else
                          ("same" if digest == reference else "DIFFERS")])
        print_table(head, cells)
        print()


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build-dir", default="build", help="holds log2tree and bench/ (default: build)")
    ap.add_argument("--tools-dir", help="where make_log and bench_floor are (default: BUILD/bench)")
    ap.add_argument("--log2tree", help="the converter to time (default: BUILD/log2tree)")
    ap.add_argument("--rows", help="comma-separated log lengths (default 10000,100000,1000000; "
                                   "with --threads 200000,1000000)")
    ap.add_argument("--threads", help="comma-separated thread counts for log2tree --threads, 'default' for "
                                      "none given, e.g. 1,2,4,8,default: a table per log length against the floor")
    ap.add_argument("--formats", action="store_true",
                    help="time --format rntuple beside the tree at the thread counts of --threads (default 1,8)")
    ap.add_argument("--ceiling", action="store_true",
                    help="with --threads: also run N floors at once for each count N of 2 or more, the "
                         "machine's own limit for N-way work")
    ap.add_argument("--runs", type=int, default=5, help="timed rounds per length (default 5)")
    ap.add_argument("--seed", type=int, default=1, help="make_log seed (default 1)")
    ap.add_argument("--cache", help="where generated logs are kept (default: TMPDIR/log2tree-bench)")
    ap.add_argument("--deflate-rows", type=int, default=100000,
                    help="log length for the deflate library comparison on the floor (0: skip)")
    ap.add_argument("--floor-only", action="store_true", help="do not run log2tree")
    ap.add_argument("--no-epoch", action="store_true",
                    help="run log2tree without SOURCE_DATE_EPOCH, as users do (its default deflate library; "
                         "the files then differ in their dates and UUIDs, and are not compared)")
    ap.add_argument("--micro", action="store_true",
                    help="also run bench_parse on the deflate-rows log and bench_write (1 000 000 entries)")
    args = ap.parse_args()
    if args.runs < 1:
        ap.error("--runs must be at least 1")
    threads = None
    if args.threads:
        threads = []
        for item in args.threads.split(","):
            item = item.strip()
            if item == "default":
                threads.append(None)
            elif item.isdigit() and int(item) >= 1:
                threads.append(int(item))
            else:
                ap.error(f"--threads takes thread counts (1 or more) and 'default', not {item!r}")
    if args.formats and not threads:
        threads = [1, 8]
    rows_list = [int(r) for r in (args.rows or ("200000,1000000" if threads else "10000,100000,1000000")).split(",")]
    bench = Bench(args)
    if threads and not bench.have_log2tree:
        sys.exit("run_bench: --threads needs log2tree")

    print(f"machine: {machine()}")
    print(f"log2tree: {bench.log2tree if bench.have_log2tree else '(not run)'}; logs cached in {bench.cache}")
    rss_note = "peak RSS under GNU time" if USE_GNU_TIME else \
        "peak RSS from wait4 (no GNU time: an upper bound that counts what the fork from Python carried)"
    print(f"medians of {args.runs} rounds after a warm-up round, programs in turn within each round; "
          f"page cache warm; {rss_note}\n")
    if args.formats:
        format_tables(bench, rows_list, threads)
    elif threads:
        ceiling = sorted({t for t in threads if t and t > 1}) if args.ceiling else []
        thread_tables(bench, rows_list, threads, ceiling)
    else:
        length_table(bench, rows_list)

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
