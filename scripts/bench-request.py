#!/usr/bin/env python3
"""Prints the figures of a hyperfine run (times.json) as ratios against a
yardstick command: the medians and the means of the wall time, and the mean
processor time (user and system), which other work on the machine disturbs
least. Used by the benchmark scripts: bench-request.py YARDSTICK_NAME < nothing
(reads times.json)."""
import json
import sys

yardstick = sys.argv[1]
results = {r["command"]: r for r in json.load(open("times.json"))["results"]}
base = results[yardstick]
cpu = lambda r: r["user"] + r["system"]
for name, r in results.items():
    print(f"  {name:34s} median {r['median'] * 1000:7.3f} ms (ratio {r['median'] / base['median']:5.2f}),"
          f" mean {r['mean'] * 1000:7.3f} ms (ratio {r['mean'] / base['mean']:5.2f}),"
          f" processor {cpu(r) * 1000:7.3f} ms (ratio {cpu(r) / cpu(base):5.2f})")
