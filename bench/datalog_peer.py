#!/usr/bin/env python3
"""Reads the files that bench_datalog wrote with pandas, as a peer figure for the loader.

Run by hand after build/bench/bench_datalog (needs Debian's python3-pandas)."""
import resource
import sys
import time

import pandas

sep = sys.argv[1] if len(sys.argv) > 1 else "."
for count in (100000, 1000000):
    path = f"/tmp/velkoran-bench-{count}.csv"
    start = time.perf_counter()
    frame = pandas.read_csv(path, sep=";", skiprows=1, header=None, decimal=sep)
    elapsed = time.perf_counter() - start
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print(f"{count} samples: {elapsed * 1000:.0f} ms, {len(frame)} rows, peak RSS {peak:.0f} MiB")
