#!/usr/bin/env python3
"""wine_bench.py - log2tree.exe under wine against the Linux program on one log, with SOURCE_DATE_EPOCH
set (both write the same bytes, which it checks): wall time at each thread count, wine's own start
(log2tree.exe --version) subtracted, medians of rounds in which the settings alternate.

usage: python3 bench/wine_bench.py --linux build/log2tree --exe build-win/log2tree.exe LOG
           [--threads 1,8] [--runs 5]
Needs wine (WINEPREFIX as the wine suite sets it, or wine's default prefix); the wine server is
kept running for the whole measurement, as the wine suite does, so that no run pays for its start.
"""
import argparse, os, shutil, statistics, subprocess, tempfile, time

def timed(argv, cwd, env):
    t0 = time.perf_counter()
    subprocess.run(argv, cwd=cwd, env=env, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    return time.perf_counter() - t0

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--linux", required=True)
    ap.add_argument("--exe", required=True)
    ap.add_argument("--threads", default="1,8")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("log")
    a = ap.parse_args()
    wine = shutil.which("wine") or "/usr/lib/wine/wine64"
    wineserver = shutil.which("wineserver") or "/usr/lib/wine/wineserver"
    env = dict(os.environ, SOURCE_DATE_EPOCH="1412690712", WINEDEBUG="-all")
    log = os.path.abspath(a.log)
    win_log = "Z:" + log.replace("/", "\\")
    work = tempfile.mkdtemp(prefix="wine-bench-")
    dirs = {side: os.path.join(work, side) for side in ("linux", "wine")}
    for d in dirs.values():
        os.mkdir(d)
    subprocess.run([wineserver, "-p"], env=env)  # a server already running for the prefix is kept
    subprocess.run([wine, "wineboot"], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    threads = a.threads.split(",")
    times = {k: [] for k in ["start"] + [f"{s} {t}" for t in threads for s in ("linux", "wine")]}
    try:
        for _ in range(a.runs):
            times["start"].append(timed([wine, os.path.abspath(a.exe), "--version"], work, env))
            for t in threads:
                args = ["-q", "--no-pause", "--threads", t, "-o", "tree.root"]
                times[f"linux {t}"].append(timed([os.path.abspath(a.linux), *args, log], dirs["linux"], env))
                times[f"wine {t}"].append(timed([wine, os.path.abspath(a.exe), *args, win_log], dirs["wine"], env))
                with open(os.path.join(dirs["linux"], "tree.root"), "rb") as l, \
                     open(os.path.join(dirs["wine"], "tree.root"), "rb") as w:
                    if l.read() != w.read():
                        raise SystemExit(f"wine_bench: --threads {t}: log2tree.exe wrote other bytes than the Linux program")
    finally:
        subprocess.run([wineserver, "-k"], env=env)
        shutil.rmtree(work)
    start = statistics.median(times["start"])
    print(f"wine start (log2tree.exe --version): {start:.3f} s")
    for t in threads:
        lin, win = statistics.median(times[f"linux {t}"]), statistics.median(times[f"wine {t}"])
        print(f"--threads {t}: Linux {lin:.3f} s, wine {win:.3f} s - start {start:.3f} = {win - start:.3f} s, "
              f"wine/Linux {(win - start) / lin:.2f}; the same bytes")

main()
