#!/usr/bin/env python3
"""Counts the instructions of the forwarding, list and load operations under
callgrind and writes them, per unit (one call, one path, one load + unload),
as JSON for bench_report.py.

Each operation runs in a process of its own, n times inside one function of
the benchmark programs (VOKBenchCounted in vok_bench, VOKBenchCountedLoads in
vok_bench_load) after a warm-up outside it; callgrind collects only inside
that function (--collect-atstart=no --toggle-collect=<function>). The
registration walk and the purges of an unload are counted the same way, with
the toggles on their own functions instead (none of them calls another: a
nested toggle would turn collection off).

Usage: count_instructions.py BIN_DIR OUT.json
"""
import json
import os
import re
import subprocess
import sys
import tempfile
import time

# (result name, program, --count argument, functions callgrind collects in)
CASES = [
    ("ForwardCheckPath", "vok_bench", "ForwardCheckPath:2000", ["VOKBenchCounted"]),
    ("FloorCheckPath", "vok_bench", "FloorCheckPath:2000", ["VOKBenchCounted"]),
    ("VirtualFloorCheckPath", "vok_bench", "VirtualFloorCheckPath:2000", ["VOKBenchCounted"]),
    ("ForwardProcessPath", "vok_bench", "ForwardProcessPath:2000", ["VOKBenchCounted"]),
    ("FloorProcessPath", "vok_bench", "FloorProcessPath:2000", ["VOKBenchCounted"]),
    ("ForwardElementInContext", "vok_bench", "ForwardElementInContext:2000", ["VOKBenchCounted"]),
    ("FloorElementInContext", "vok_bench", "FloorElementInContext:2000", ["VOKBenchCounted"]),
    ("ForwardSetValueToSelect", "vok_bench", "ForwardSetValueToSelect:1000", ["VOKBenchCounted"]),
    ("CachedSetValueToSelect", "vok_bench", "CachedSetValueToSelect:1000", ["VOKBenchCounted"]),
    ("FloorSetValueToSelect", "vok_bench", "FloorSetValueToSelect:1000", ["VOKBenchCounted"]),
    ("List1000", "vok_bench", "List1000:50", ["VOKBenchCounted"]),
    ("List100000", "vok_bench", "List100000:1", ["VOKBenchCounted"]),
    ("LoadUnloadModule", "vok_bench_load", "VOKMecModUIUseItf:20", ["VOKBenchCountedLoads"]),
    ("LoadUnloadEmpty", "vok_bench_load", "VOKBenchEmptyModule:20", ["VOKBenchCountedLoads"]),
    # The walk is the module object's constructor; the purge, the unload's
    # scan for live objects of the image and its purges of the registries
    # (the runtime's internal namespace under either of its names).
    ("WalkAndPurge", "vok_bench_load", "VOKMecModUIUseItf:20",
     ["VOKOMModule::VOKOMModule*", "VOKRuntime::detail::purge*", "vok::runtime::purge*",
      "vok::runtime::liveObjectsIn*"]),
]


def count(bin_dir, program, argument, functions, workdir):
    out = os.path.join(workdir, "callgrind.out")
    cmd = ["valgrind", "--tool=callgrind", "--collect-atstart=no", f"--callgrind-out-file={out}"]
    cmd += [f"--toggle-collect={f}" for f in functions]
    cmd += [os.path.join(bin_dir, program), f"--count={argument}"]
    run = subprocess.run(cmd, capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)} failed ({run.returncode}):\n{run.stderr[-2000:]}")
    units = re.search(r"^units (\d+)$", run.stdout, re.M)
    if not units:
        raise RuntimeError(f"{program}: no unit count in its output:\n{run.stdout}")
    with open(out) as f:
        totals = re.search(r"^(?:summary|totals): (\d+)", f.read(), re.M)
    if not totals:
        raise RuntimeError(f"{out}: no totals")
    extra = {}
    regs = re.search(r"^registrations_per_load (\S+)$", run.stdout, re.M)
    if regs:
        extra["registrations_per_load"] = float(regs.group(1))
    return int(totals.group(1)), int(units.group(1)), extra


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    bin_dir, out_path = sys.argv[1], sys.argv[2]
    results = {}
    started = time.monotonic()
    with tempfile.TemporaryDirectory() as workdir:
        for name, program, argument, functions in CASES:
            total, units, extra = count(bin_dir, program, argument, functions, workdir)
            results[name] = {"instructions": total, "units": units,
                             "per_unit": total / units, **extra}
            print(f"  {name}: {total / units:.1f} instructions per unit", file=sys.stderr)
    with open(out_path, "w") as f:
        json.dump({"valgrind": subprocess.run(["valgrind", "--version"], capture_output=True,
                                              text=True).stdout.strip(),
                   "seconds": round(time.monotonic() - started, 1),
                   "results": results}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
