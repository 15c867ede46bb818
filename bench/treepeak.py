"""Runs a command and writes the peak memory of its whole process tree (the command, its
threads, its workers and their children) in KiB to a file; exits with the command's status.

  treepeak.py KIB_FILE COMMAND [ARG...]

The tree's resident sets are summed every few milliseconds (libraries shared between the
processes count once per process, so this errs high); a peak shorter than a sample is still
caught for the largest single process, whose own peak the kernel keeps.
"""
import os
import resource
import sys
import time

PAGE_KIB = resource.getpagesize() // 1024


def parents():
    """{pid: parent pid} of every process."""
    found = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open("/proc/%s/stat" % name) as f:
                    stat = f.read()
            except OSError:
                continue
            found[int(name)] = int(stat[stat.rfind(")") + 2:].split()[1])
    return found


def tree(root):
    children = {}
    for pid, parent in parents().items():
        children.setdefault(parent, []).append(pid)
    pids, todo = [], [root]
    while todo:
        pid = todo.pop()
        pids.append(pid)
        todo.extend(children.get(pid, []))
    return pids


def resident_kib(pid):
    try:
        with open("/proc/%d/statm" % pid) as f:
            return int(f.read().split()[1]) * PAGE_KIB
    except (OSError, IndexError, ValueError):
        return 0  # ended between the listing and the read


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    out, command = sys.argv[1], sys.argv[2:]
    pid = os.fork()
    if pid == 0:
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    peak = 0
    while True:
        done, status, usage = os.wait4(pid, os.WNOHANG)
        if done:
            break
        peak = max(peak, sum(resident_kib(p) for p in tree(pid)))
        time.sleep(0.005)
    # ru_maxrss: the largest single process of the tree, over its whole life
    peak = max(peak, usage.ru_maxrss)
    with open(out, "w") as f:
        f.write("%d\n" % peak)
    code = os.waitstatus_to_exitcode(status)
    sys.exit(code if code >= 0 else 128 - code)


if __name__ == "__main__":
    main()
