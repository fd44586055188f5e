#!/usr/bin/env python3
"""threads_svg.py RESULTS OUT.svg - draws what run_bench.py --threads printed (saved in RESULTS): the
time of each thread count as a share of the one-thread floor, one line per log length, with the
floor (1.0), the ideal 1/N and, where --ceiling measured it, N floors at once per log (dashed, in the
colour of its log length): the machine's own limit. Threads on a log2 axis."""
import math
import re
import sys


def tables(text, pattern=r"^\| log2tree --threads (\d+) \|"):
    """{rows: [(threads, ratio)]} from the markdown tables of run_bench.py, for the rows that pattern
    matches (its group: the thread count)."""
    out, rows = {}, None
    for line in text.splitlines():
        m = re.match(r"^([\d,]+) rows", line)
        if m:
            rows = int(m.group(1).replace(",", ""))
            out[rows] = []
            continue
        m = re.match(pattern, line)
        if m and rows is not None:
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            out[rows].append((int(m.group(1)), float(cells[6])))
    return {r: sorted(p) for r, p in out.items() if p}


def ceilings(text):
    """{rows: [(n, ratio)]}: the rows of --ceiling, n floors at once."""
    return tables(text, r"^\| (\d+) floors at once, per log \|")


def draw(data, out, limits=None):
    w, h, left, right, top, bottom = 760, 400, 60, 260, 30, 50
    max_threads = max(t for points in data.values() for t, _ in points)
    x_max = math.log2(max(16, max_threads))
    y_max = 1.2
    x = lambda t: left + (w - left - right) * math.log2(t) / x_max
    y = lambda r: top + (h - top - bottom) * (1 - r / y_max)
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" font-family="sans-serif" font-size="12">',
             f'<rect width="{w}" height="{h}" fill="white"/>']
    for t in [1, 2, 4, 8, 16]:
        parts.append(f'<line x1="{x(t):.1f}" y1="{y(0):.1f}" x2="{x(t):.1f}" y2="{y(y_max):.1f}" stroke="#ddd"/>')
        parts.append(f'<text x="{x(t):.1f}" y="{y(0) + 18:.1f}" text-anchor="middle">{t}</text>')
    for r in [0, 0.2, 0.4, 0.6, 0.8, 1.0, 1.2]:
        parts.append(f'<line x1="{x(1):.1f}" y1="{y(r):.1f}" x2="{x(2 ** x_max):.1f}" y2="{y(r):.1f}" stroke="#ddd"/>')
        parts.append(f'<text x="{left - 8}" y="{y(r) + 4:.1f}" text-anchor="end">{r:.1f}</text>')
    parts.append(f'<text x="{(left + w - right) / 2:.1f}" y="{h - 10}" text-anchor="middle">threads (--threads N)</text>')
    parts.append(f'<text x="16" y="{(top + h - bottom) / 2:.1f}" text-anchor="middle" '
                 f'transform="rotate(-90 16 {(top + h - bottom) / 2:.1f})">time / one-thread floor</text>')
    legend = []
    parts.append(f'<line x1="{x(1):.1f}" y1="{y(1):.1f}" x2="{x(2 ** x_max):.1f}" y2="{y(1):.1f}" stroke="black" stroke-width="1.5"/>')
    legend.append(("floor (1 thread)", "black", ""))
    ideal = " ".join(f"{x(t):.1f},{y(1 / t):.1f}" for t in [2 ** (i / 8) for i in range(0, int(8 * x_max) + 1)])
    parts.append(f'<polyline points="{ideal}" fill="none" stroke="#888" stroke-dasharray="5,4" stroke-width="1.5"/>')
    legend.append(("ideal 1/N", "#888", "5,4"))
    colours = ["#1f77b4", "#d62728", "#2ca02c", "#9467bd"]
    for (rows, points), colour in zip(sorted(data.items()), colours):
        pts = " ".join(f"{x(t):.1f},{y(r):.1f}" for t, r in points)
        parts.append(f'<polyline points="{pts}" fill="none" stroke="{colour}" stroke-width="2"/>')
        for t, r in points:
            parts.append(f'<circle cx="{x(t):.1f}" cy="{y(r):.1f}" r="3.5" fill="{colour}"/>')
        legend.append((f"log2tree, {rows:,} rows", colour, ""))
    for (rows, points), colour in zip(sorted((limits or {}).items()), colours):
        pts = " ".join(f"{x(t):.1f},{y(r):.1f}" for t, r in points)
        parts.append(f'<polyline points="{pts}" fill="none" stroke="{colour}" stroke-width="1.5" stroke-dasharray="2,3"/>')
        legend.append((f"N floors at once, {rows:,} rows", colour, "2,3"))
    for i, (label, colour, dash) in enumerate(legend):
        ly = top + 10 + 20 * i
        lx = w - right + 12
        dash_attr = f' stroke-dasharray="{dash}"' if dash else ""
        parts.append(f'<line x1="{lx}" y1="{ly}" x2="{lx + 24}" y2="{ly}" stroke="{colour}" stroke-width="2"{dash_attr}/>')
        parts.append(f'<text x="{lx + 30}" y="{ly + 4}">{label}</text>')
    parts.append("</svg>")
    with open(out, "w") as f:
        f.write("\n".join(parts) + "\n")


if __name__ == "__main__":
    with open(sys.argv[1]) as f:
        text = f.read()
    draw(tables(text), sys.argv[2], ceilings(text))
