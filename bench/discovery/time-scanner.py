#!/usr/bin/python3
"""Runs a scanner command and times its answers as they arrive on its output.

    time-scanner.py LABEL ADDRESSES PATTERN -- COMMAND [ARGS...]

PATTERN is a regular expression that a line of the command's output matches once per answering
address (its first group is the address). Prints one line of figures: the time from the start to
the last answer, the answers per second over that time, the distinct addresses answering, the
scanner's own run time, and its peak resident memory.
"""
import os
import re
import resource
import subprocess
import sys
import time


def main():
    label, addresses, pattern = sys.argv[1], int(sys.argv[2]), re.compile(sys.argv[3])
    command = sys.argv[sys.argv.index("--") + 1:]
    start = time.monotonic()
    last = None
    found = set()
    with subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True, errors="replace") as process:
        for line in process.stdout:
            match = pattern.search(line)
            if match:
                found.add(match.group(1))
                last = time.monotonic()
    end = time.monotonic()
    to_last = (last - start) if last else float("nan")
    rate = addresses / to_last if last else 0.0
    peak_rss = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024.0
    print(f"{label} addresses={addresses} to_last_answer_ms={to_last * 1000:.0f} "
          f"probes_per_s={rate:.0f} found={len(found)} run_ms={(end - start) * 1000:.0f} "
          f"peak_rss_mb={peak_rss:.1f} status={process.returncode}")


if __name__ == "__main__":
    main()
