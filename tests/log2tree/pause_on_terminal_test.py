#!/usr/bin/env python3
"""pause_on_terminal_test.py - log2tree on a pseudo-terminal: it stops at each of its five pauses,
goes on after one key (an arrow key and Ctrl-D included), and leaves the terminal as it found it.
The terminal's signal keys at a pause do what they do elsewhere: the interrupt and quit keys (as the
terminal defines them) end the run by their signal, as kill does, with the terminal restored and an
earlier tree.root as it was; the suspend key stops it with the terminal restored, and the pause
waits again when it goes on. With "-" as the log, typed on the terminal, it never pauses: a pause
would take a key of the log.

Usage: pause_on_terminal_test.py <path of log2tree>
"""
import fcntl
import os
import re
import resource
import select
import shutil
import signal
import sys
import tempfile
import termios
import time

PROMPT = b"Press any key to continue . . . "
KEYS = [b"x", b"\x04", b"\x1b[A", b" ", b"\r"]  # one per pause; \x04 is Ctrl-D
EARLIER = b"an earlier tree.root\n"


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


def exec_in(program, folder, slave, args=()):
    """In a child: program (with args) in folder, on the terminal slave, without core dumps."""
    for fd in (0, 1, 2):
        os.dup2(slave, fd)
    os.chdir(folder)
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    os.execv(program, [program, *args])


def start(program, folder, keys=None, args=()):
    """Starts program (with args) in folder on a new pseudo-terminal, with keys (c_cc index: byte)
    set on it; returns (master, slave, settings before, pid)."""
    master, slave = os.openpty()
    if keys:
        settings = termios.tcgetattr(slave)
        for index, key in keys.items():
            settings[6][index] = key
        termios.tcsetattr(slave, termios.TCSANOW, settings)
    before = termios.tcgetattr(slave)
    pid = os.fork()
    if pid == 0:
        os.close(master)
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        exec_in(program, folder, slave, args)
    return master, slave, before, pid


def running(pid):
    finished, _ = os.waitpid(pid, os.WNOHANG)
    return finished == 0


def assert_waits_raw(master, slave, output, number, still_running):
    """At pause number: no echo and no line editing, the signal keys on, and the program goes no
    further without a key."""
    lflag = termios.tcgetattr(slave)[3]
    assert not lflag & (termios.ICANON | termios.ECHO), f"pause {number}: terminal not raw"
    assert lflag & termios.ISIG, f"pause {number}: the terminal's signal keys are off"
    ready, _, _ = select.select([master], [], [], 0.3)
    assert not ready or output.count(PROMPT) == number, f"pause {number}: did not wait"
    assert still_running(), f"pause {number}: the program ended instead of waiting"


def write_log(folder):
    log_dir = os.path.join(folder, "C:", "Users", "Ubrin", "Root", "Brenmoor")
    os.makedirs(log_dir)
    with open(os.path.join(log_dir, "TE1AES007.txt"), "w") as log:
        log.write("Date Time AM/PM Eacc\n10/23/2012 3:45:12 PM " + " ".join(["1.5"] * 66) + "\n")


def folder_with_earlier_tree():
    folder = tempfile.mkdtemp(prefix="log2tree-pty-")
    write_log(folder)
    with open(os.path.join(folder, "tree.root"), "wb") as f:
        f.write(EARLIER)
    return folder


def assert_left_alone(folder):
    with open(os.path.join(folder, "tree.root"), "rb") as f:
        assert f.read() == EARLIER, "the earlier tree.root changed"
    assert sorted(os.listdir(folder)) == ["C:", "tree.root"], f"left behind: {os.listdir(folder)}"


# At the third pause, in mid-run: (name, the terminal's keys changed, keys at the first two pauses,
# what ends it: a key or a signal from kill, the signal it must end by).
ENDINGS = [
    ("interrupt_key", None, [b"x", b"y"], b"\x03", signal.SIGINT),
    ("quit_key", None, [b"x", b"y"], b"\x1c", signal.SIGQUIT),
    # Ctrl-G as the interrupt key: Ctrl-C is then a key like any other.
    ("interrupt_key_redefined", {termios.VINTR: b"\x07"}, [b"\x03", b"y"], b"\x07", signal.SIGINT),
    ("sigint_from_kill", None, [b"x", b"y"], signal.SIGINT, signal.SIGINT),
    ("sigterm_from_kill", None, [b"x", b"y"], signal.SIGTERM, signal.SIGTERM),
]


def ended_during_pause(program, name, keys, first, ending, expected):
    folder = folder_with_earlier_tree()
    try:
        master, slave, before, pid = start(program, folder, keys)
        output = bytearray()
        for number, key in enumerate(first, start=1):
            read_until(master, number, output, pid)
            os.write(master, key)
        read_until(master, 3, output, pid)
        assert_waits_raw(master, slave, output, 3, lambda: running(pid))
        if isinstance(ending, bytes):
            os.write(master, ending)
        else:
            os.kill(pid, ending)
        _, status = os.waitpid(pid, 0)
        assert os.WIFSIGNALED(status) and os.WTERMSIG(status) == expected, f"{name}: status {status}"
        assert termios.tcgetattr(slave) == before, f"{name}: terminal settings not restored"
        assert_left_alone(folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def suspended_during_pause(program):
    """The suspend key at the third pause, under a job-controlling parent as a shell is one (a
    process group without one is never stopped): stopped, the terminal as before; taken up again,
    the prompt once more, raw again, and the run goes on to its end."""
    folder = folder_with_earlier_tree()
    try:
        master, slave = os.openpty()
        before = termios.tcgetattr(slave)
        report_read, report_write = os.pipe()
        go_read, go_write = os.pipe()
        shell = os.fork()
        if shell == 0:
            try:
                os.close(master)
                os.setsid()
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
                signal.signal(signal.SIGTTOU, signal.SIG_IGN)
                job = os.fork()
                if job == 0:
                    os.setpgid(0, 0)
                    os.tcsetpgrp(slave, os.getpid())
                    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
                    exec_in(program, folder, slave)
                while True:
                    _, status = os.waitpid(job, os.WUNTRACED)
                    if not os.WIFSTOPPED(status):
                        os.write(report_write, b"ended %d\n" % status)
                        os._exit(0)
                    os.write(report_write, b"stopped %d\n" % os.WSTOPSIG(status))
                    os.read(go_read, 1)
                    os.tcsetpgrp(slave, job)
                    os.killpg(job, signal.SIGCONT)
            finally:
                os._exit(1)

        def report():
            ready, _, _ = select.select([report_read], [], [], 30)
            assert ready, "no word from the job-controlling parent"
            return os.read(report_read, 100).decode().split()

        def not_ended():
            ready, _, _ = select.select([report_read], [], [], 0)
            return not ready

        output = bytearray()
        for number, key in enumerate([b"x", b"y"], start=1):
            read_until(master, number, output, shell)
            os.write(master, key)
        read_until(master, 3, output, shell)
        assert_waits_raw(master, slave, output, 3, not_ended)
        os.write(master, b"\x1a")
        assert report() == ["stopped", str(int(signal.SIGTSTP))]
        assert termios.tcgetattr(slave) == before, "terminal not restored while stopped"
        os.write(go_write, b"g")
        read_until(master, 4, output, shell)
        assert_waits_raw(master, slave, output, 4, not_ended)
        for number, key in [(4, b"z"), (5, b"x"), (6, b"\r")]:
            read_until(master, number, output, shell)
            os.write(master, key)
        word, status = report()
        assert word == "ended" and os.WIFEXITED(int(status)) and os.WEXITSTATUS(int(status)) == 0, f"status {status}"
        os.waitpid(shell, 0)
        assert termios.tcgetattr(slave) == before, "terminal settings not restored"
        with open(os.path.join(folder, "tree.root"), "rb") as f:
            assert f.read(4) == b"root", "no new tree.root"
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def read_until_exit(master, output, pid):
    """Reads from the terminal until the program has ended (30 s at most); returns its status."""
    deadline = time.monotonic() + 30
    finished = 0
    while True:
        if not finished:
            finished, status = os.waitpid(pid, os.WNOHANG)
        ready, _, _ = select.select([master], [], [], 0.2)
        chunk = b""
        if ready:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                pass
        output += chunk
        if finished and not chunk:
            return status
        if not finished and time.monotonic() > deadline:
            raise AssertionError(f"the program did not end; output so far: {bytes(output)!r}")


def standard_input_log_on_terminal(program):
    """The log typed on the terminal, "-" as LOG: read to Ctrl-D without a single pause."""
    folder = tempfile.mkdtemp(prefix="log2tree-pty-")
    pid = None
    try:
        master, slave, before, pid = start(program, folder, args=["-o", "out.root", "-"])
        output = bytearray()
        deadline = time.monotonic() + 30
        while b"data_file before getline" not in output:
            assert PROMPT not in output, f"a pause before the log was typed: {bytes(output)!r}"
            if time.monotonic() > deadline:
                raise AssertionError(f"no second state line; output so far: {bytes(output)!r}")
            ready, _, _ = select.select([master], [], [], 0.2)
            if ready:
                output += os.read(master, 4096)
        # Whatever a pause would show comes before the header line is read.
        ready, _, _ = select.select([master], [], [], 0.5)
        if ready:
            output += os.read(master, 4096)
        assert PROMPT not in output, f"a pause before the log was typed: {bytes(output)!r}"
        rows = ["10/23/2012 3:45:%02d PM " % k + " ".join("%d.5" % c for c in range(4, 70)) for k in (12, 13)]
        for line in ["Date Time AM/PM Eacc", *rows]:
            os.write(master, line.encode() + b"\n")
        os.write(master, b"\x04")  # Ctrl-D at the start of a line: the end of the log
        status = read_until_exit(master, output, pid)
        pid = None
        assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, f"status {status}: {bytes(output)!r}"
        assert PROMPT not in output, f"a pause while the log came from the terminal: {bytes(output)!r}"
        assert re.search(rb"\*Entries :\s*2 :", output), f"not a tree of the 2 rows typed: {bytes(output)!r}"
        assert termios.tcgetattr(slave) == before, "terminal settings changed"
        assert os.listdir(folder) == ["out.root"], f"in the folder: {os.listdir(folder)}"
    finally:
        if pid is not None:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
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
            assert_waits_raw(master, slave, output, number, lambda: running(pid))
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
    for case in ENDINGS:
        ended_during_pause(program, *case)
    suspended_during_pause(program)
    standard_input_log_on_terminal(program)


if __name__ == "__main__":
    main()
