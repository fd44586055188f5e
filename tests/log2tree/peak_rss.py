#!/usr/bin/env python3
"""peak_rss.py FILE COMMAND... - runs COMMAND, writes its peak resident memory in kB to FILE (from
wait4's rusage) and ends as it ended: its status, or the signal that ended it. The figure is an upper
bound: the forked child's high-water mark counts Python's own memory from before the exec (about
10 MB)."""
import os
import signal
import sys

out, command = sys.argv[1], sys.argv[2:]
pid = os.fork()
if pid == 0:
    try:
        os.execvp(command[0], command)
    finally:
        os._exit(127)
_, status, usage = os.wait4(pid, 0)
with open(out, "w") as f:
    f.write(f"{usage.ru_maxrss}\n")
if os.WIFSIGNALED(status):
    sig = os.WTERMSIG(status)
    signal.signal(sig, signal.SIG_DFL)
    os.kill(os.getpid(), sig)
sys.exit(os.WEXITSTATUS(status))
