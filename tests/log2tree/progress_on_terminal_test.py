#!/usr/bin/env python3
"""progress_on_terminal_test.py - a long run of log2tree on a pseudo-terminal: the progress line on
standard error appears once the run has lasted a second, shows rows and MB/s (no share of a log
read through a FIFO, whose size is unknown), and is erased before "End of File" and the tree summary.
The same on one thread and on several, for the tree and the RNTuple, with the rows coming in
batches that are no divisor of the progress line's step. With --no-pause the terminal sees no pause
prompt; with -q it sees nothing at all, however long the run.

Usage: progress_on_terminal_test.py <path of log2tree>
"""
import errno
import fcntl
import os
import re
import select
import shutil
import sys
import tempfile
import termios
import time

ROWS_PER_BATCH = 64
# Rows per batch of the runs on several threads: each batch becomes a block of rows of its own.
ODD_BATCH = 97
PROGRESS = re.compile(rb"\r(\d+) rows read, [0-9.]+ MB/s( *)")


def row(k):
    return ("10/23/2012 3:45:%02d PM " % (k % 60) + " ".join("%d.%d" % (k, c) for c in range(4, 70)) + "\n").encode()


class terminal_run:
    """The program on a pseudo-terminal, reading its log from a FIFO that the test fills."""

    def __init__(self, program, folder, options=("--no-pause",)):
        self.output = bytearray()
        fifo = os.path.join(folder, "log.fifo")
        os.mkfifo(fifo)
        self.master, slave = os.openpty()
        self.pid = os.fork()
        if self.pid == 0:
            os.close(self.master)
            os.setsid()
            fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
            for fd in (0, 1, 2):
                os.dup2(slave, fd)
            os.chdir(folder)
            os.execv(program, [program, *options, "-o", "out.root", "log.fifo"])
        os.close(slave)
        self.deadline = time.monotonic() + 60
        # The write end opens once the program has opened the read end.
        while True:
            try:
                self.fifo = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError as e:
                if e.errno != errno.ENXIO:
                    raise
            self.drain(0.05)

    def check_time(self, what):
        if time.monotonic() > self.deadline:
            raise AssertionError(f"{what}: timed out; terminal so far: {bytes(self.output)!r}")

    def drain(self, timeout):
        """Takes what the program wrote to the terminal within timeout seconds; False once it is closed."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return True
        try:
            chunk = os.read(self.master, 65536)
        except OSError:
            return False
        self.output += chunk
        return bool(chunk)

    def feed(self, data):
        """Writes data into the FIFO, reading the terminal meanwhile so that the program never blocks on it."""
        view = memoryview(data)
        while view:
            self.check_time("feeding the log")
            ready, writable, _ = select.select([self.master], [self.fifo], [], 0.5)
            if ready:
                self.drain(0)
            if writable:
                try:
                    view = view[os.write(self.fifo, view):]
                except BlockingIOError:
                    pass

    def finish(self):
        os.close(self.fifo)
        status = None
        while status is None:
            self.check_time("waiting for the end")
            if not self.drain(0.1):
                break
            pid, st = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                status = st
        if status is None:
            _, status = os.waitpid(self.pid, 0)
        while self.drain(0.1):
            pass
        os.close(self.master)
        return status


def main():
    program = os.path.abspath(sys.argv[1])
    for options, batch in ((("--no-pause",), ROWS_PER_BATCH),
                           (("--no-pause", "--threads", "1"), ODD_BATCH),
                           (("--no-pause", "--threads", "4"), ODD_BATCH),
                           (("--no-pause", "--threads", "4", "--format", "rntuple"), ODD_BATCH)):
        progress_run(program, options, batch)
    quiet_run(program)


def progress_run(program, options, batch):
    """A slow log on the terminal: the progress line shows rising counts and is erased at the end."""
    folder = tempfile.mkdtemp(prefix="log2tree-progress-")
    try:
        run = terminal_run(program, folder, options)
        run.feed(b"Date Time AM/PM Eacc\n")
        k = 0
        started = time.monotonic()
        first_seen = None
        # A slow log: batches of rows with a pause between them, until the line has shown two counts.
        while len({m.group(1) for m in PROGRESS.finditer(run.output)}) < 2:
            run.check_time(f"{options}: waiting for the progress line")
            run.feed(b"".join(row(k + i) for i in range(1, batch + 1)))
            k += batch
            run.drain(0.02)
            if first_seen is None and PROGRESS.search(run.output):
                first_seen = time.monotonic()
        # It shows a second into the run, whatever the size of the blocks the rows come in (a
        # check every so many rows that only looked at exact multiples missed most of them).
        assert first_seen - started < 4, f"{options}: the first progress line after {first_seen - started:.1f} s"
        status = run.finish()
        out = bytes(run.output)

        assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, f"status {status}: {out!r}"
        assert b"Press any key" not in out, "a pause prompt despite --no-pause"
        end = out.index(b"End of File")
        shown = list(PROGRESS.finditer(out))
        assert shown and all(m.end() <= end for m in shown), "progress after End of File"
        assert b"%" not in out[:end], "a share of a log whose size is unknown"
        counts = [int(m.group(1)) for m in shown]
        assert counts == sorted(counts) and counts[-1] <= k, f"row counts {counts}"
        # Erased before the next console line: a carriage return, spaces over the longest line, and
        # a carriage return again, just before "End of File".
        longest = max(len(m.group(0)) - 1 for m in shown)
        erase = re.search(rb"\r( +)\r$", out[:end])
        assert erase and len(erase.group(1)) >= longest, f"not erased: {out[end - 200:end + 20]!r}"
        if "rntuple" not in options:
            assert re.search(rb"\*Tree\s*:tree1", out[end:]), "no tree summary after End of File"
        assert b"rows read" not in out[end:]
        print(f"{' '.join(options)}: progress shown {len(shown)} times for {k} rows; erased before End of File")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def quiet_run(program):
    """-q: the same slow log for a while longer than the progress line waits, and not a byte on the terminal."""
    folder = tempfile.mkdtemp(prefix="log2tree-progress-")
    try:
        run = terminal_run(program, folder, ("-q",))
        run.feed(b"Date Time AM/PM Eacc\n")
        k = 0
        until = time.monotonic() + 2.5
        while time.monotonic() < until:
            run.feed(b"".join(row(k + i) for i in range(1, ROWS_PER_BATCH + 1)))
            k += ROWS_PER_BATCH
            run.drain(0.02)
        status = run.finish()
        assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, f"status {status}: {bytes(run.output)!r}"
        assert run.output == b"", f"-q wrote to the terminal: {bytes(run.output[:200])!r}"
        assert os.path.getsize(os.path.join(folder, "out.root")) > 0
        print(f"-q: nothing on the terminal in a run of {k} rows")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
