#!/usr/bin/env python3
"""Runs core_bench (or reads its JSON) and prints each benchmark's speed as a ratio to
the baseline measured in the same run: baseline time / time, so 1.0 is as fast as the
baseline and 0.9 is 10% slower.

  bench/report.py build/host-release/bench/core_bench [core_bench arguments...]
  bench/report.py --json results.json
"""
import json
import re
import subprocess
import sys

# Benchmark family -> the family it is measured against.
BASELINES = {
    "FastCopy": "Memcpy",
    "ChunkRead": "Memcpy",
    "ChunkWrite": "Memcpy",
    "SavePlainNew": "FileWrite",
    "SaveChunkedNew": "FileWrite",
    "LoadPlain": "FileRead",
    "LoadChunked": "FileRead",
}


def split(name):
    """'LoadPlain/268435456/real_time' -> ('LoadPlain', '268435456')."""
    parts = [p for p in name.split("/") if not re.match(r"^(real_time|min_time:.*|repeats:.*)$", p)]
    return parts[0], "/".join(parts[1:])


def load(argv):
    if len(argv) >= 2 and argv[0] == "--json":
        with open(argv[1]) as f:
            return json.load(f)
    if not argv:
        sys.exit(__doc__)
    out = subprocess.run(argv + ["--benchmark_format=json"], check=True, stdout=subprocess.PIPE, text=True).stdout
    return json.loads(out)


def main():
    data = load(sys.argv[1:])
    context = data.get("context", {})
    print(f"{context.get('date', '')}  {context.get('num_cpus', '?')} CPUs, "
          f"load average {context.get('load_avg', '?')}")
    # With --benchmark_repetitions the median stands for the runs; without, the one run.
    runs = {}
    medians = {}
    for b in data["benchmarks"]:
        if b.get("error_occurred"):
            print(f"{b['name']}: {b.get('error_message', 'error')}")
            continue
        key = split(b.get("run_name", b["name"]))
        if b.get("run_type") != "aggregate":
            runs[key] = b
        elif b.get("aggregate_name") == "median":
            medians[key] = b
    runs.update(medians)
    print(f"{'benchmark':<32}{'baseline':<24}{'ratio (cpu)':>12}{'ratio (real)':>14}  label")
    for (family, arg), b in sorted(runs.items()):
        base_family = BASELINES.get(family)
        base = runs.get((base_family, arg)) if base_family else None
        if base is None:
            continue
        cpu = base["cpu_time"] / b["cpu_time"]
        real = base["real_time"] / b["real_time"]
        print(f"{family + '/' + arg:<32}{base_family + '/' + arg:<24}{cpu:>12.2f}{real:>14.2f}  {b.get('label', '')}")


if __name__ == "__main__":
    main()
