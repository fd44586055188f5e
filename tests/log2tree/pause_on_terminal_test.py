#!/usr/bin/env python3
"""pause_on_terminal_test.py - log2tree on a pseudo-terminal: it stops at each of its five pauses,
goes on after one key (Ctrl-C and an arrow key included), and leaves the terminal as it found it;
also when a signal ends it during a pause, which leaves an earlier tree.root as it was.

Usage: pause_on_terminal_test.py <path of log2tree>
"""
import fcntl
import os
import select
import shutil
import signal
import sys
import tempfile
import termios
import time

PROMPT = b"Press any key to continue . . . "
KEYS = [b"x", b"\x03", b"\x1b[A", b" ", b"\r"]  # one per pause; \x03 is Ctrl-C


def read_until(master, count, output, pid):
    """Reads from the terminal until the prompt has appeared count times."""
    deadline = time.monotonic() + 30
    while output.count(PROMPT) < count:
        if time.monotonic() > deadline:
            raise AssertionError(f"no pause number {count}; output so far: {bytes(output)!r}")
        ready, _, _ = select.select([master], [], [], 0.5)
        if ready:
            try:
                output += os.read(master, 4096)
            except OSError:
                raise AssertionError(f"program ended before pause number {count}: {bytes(output)!r}")


def start(program, folder):
    """Starts program in folder on a new pseudo-terminal; returns (master, slave, settings before, pid)."""
    master, slave = os.openpty()
    before = termios.tcgetattr(slave)
    pid = os.fork()
    if pid == 0:
        os.close(master)
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        for fd in (0, 1, 2):
            os.dup2(slave, fd)
        os.chdir(folder)
        os.execv(program, [program])
    return master, slave, before, pid


def assert_waits_raw(master, slave, output, number, pid):
    """At pause number: the terminal is raw, and the program goes no further without a key."""
    lflag = termios.tcgetattr(slave)[3]
    assert not lflag & (termios.ICANON | termios.ECHO | termios.ISIG), f"pause {number}: terminal not raw"
    ready, _, _ = select.select([master], [], [], 0.3)
    assert not ready or output.count(PROMPT) == number, f"pause {number}: did not wait"
    finished, _ = os.waitpid(pid, os.WNOHANG)
    assert finished == 0, f"pause {number}: the program ended instead of waiting"


def write_log(folder):
    log_dir = os.path.join(folder, "C:", "Users", "Ubrin", "Root", "Brenmoor")
    os.makedirs(log_dir)
    with open(os.path.join(log_dir, "TE1AES007.txt"), "w") as log:
        log.write("Date Time AM/PM Eacc\n10/23/2012 3:45:12 PM " + " ".join(["1.5"] * 66) + "\n")


def signal_during_pause(program):
    """SIGINT at the third pause (ISIG is off, so it comes from kill, not from the keyboard)."""
    folder = tempfile.mkdtemp(prefix="log2tree-pty-")
    try:
        write_log(folder)
        earlier = b"an earlier tree.root\n"
        with open(os.path.join(folder, "tree.root"), "wb") as f:
            f.write(earlier)
        master, slave, before, pid = start(program, folder)
        output = bytearray()
        for number, key in enumerate([b"x", b"y"], start=1):
            read_until(master, number, output, pid)
            os.write(master, key)
        read_until(master, 3, output, pid)
        assert_waits_raw(master, slave, output, 3, pid)
        os.kill(pid, signal.SIGINT)
        _, status = os.waitpid(pid, 0)
        assert os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGINT, f"status {status}"
        assert termios.tcgetattr(slave) == before, "terminal settings not restored after SIGINT"
        with open(os.path.join(folder, "tree.root"), "rb") as f:
            assert f.read() == earlier, "the earlier tree.root changed"
        assert sorted(os.listdir(folder)) == ["C:", "tree.root"], f"left behind: {os.listdir(folder)}"
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    program = os.path.abspath(sys.argv[1])
    folder = tempfile.mkdtemp(prefix="log2tree-pty-")
    try:
        write_log(folder)
        master, slave, before, pid = start(program, folder)

        output = bytearray()
        for number, key in enumerate(KEYS, start=1):
            read_until(master, number, output, pid)
            assert_waits_raw(master, slave, output, number, pid)
            os.write(master, key)
        _, status = os.waitpid(pid, 0)
        while True:
            ready, _, _ = select.select([master], [], [], 0.2)
            if not ready:
                break
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            output += chunk
        assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, f"status {status}"
        assert output.count(PROMPT) == 5, f"{output.count(PROMPT)} pauses"
        assert b"End of File" in output
        assert termios.tcgetattr(slave) == before, "terminal settings not restored"
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    signal_during_pause(program)


if __name__ == "__main__":
    main()
