#!/usr/bin/env python3
"""Prints the figures of a hyperfine run (times.json) as ratios against a
yardstick command: the medians, and the means. Used by the benchmark
scripts: bench-request.py YARDSTICK_NAME < nothing (reads times.json)."""
import json
import sys

yardstick = sys.argv[1]
results = {r["command"]: r for r in json.load(open("times.json"))["results"]}
base = results[yardstick]
for name, r in results.items():
    print(f"  {name:34s} median {r['median'] * 1000:7.3f} ms (ratio {r['median'] / base['median']:5.2f}),"
          f" mean {r['mean'] * 1000:7.3f} ms (ratio {r['mean'] / base['mean']:5.2f})")
