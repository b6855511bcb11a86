#!/usr/bin/env python3
"""Reads a file that bench_datalog wrote with pandas, as a peer figure for its loader.

Run by bench_datalog with the file and the number of repetitions; prints the median
time in ms, the peak resident memory in MiB and the rows read."""
import resource
import statistics
import sys
import time

import pandas

path = sys.argv[1]
repetitions = int(sys.argv[2]) if len(sys.argv) > 2 else 1
times = []
rows = 0
for _ in range(repetitions):
    start = time.perf_counter()
    frame = pandas.read_csv(path, sep=";", skiprows=1, header=None, decimal=".")
    times.append((time.perf_counter() - start) * 1000)
    rows = len(frame)
    del frame
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
print(f"{statistics.median(times):.1f} {peak:.0f} {rows}")
