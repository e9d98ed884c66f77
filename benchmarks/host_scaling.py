#!/usr/bin/env python3
"""Runs vokhost on generated scenarios of N and 2N lines and records, for each,
the wall-clock time and the peak resident memory of the host process, as JSON
for bench_report.py. The peak comes from /usr/bin/time (%M, the host's own
rusage): a child forked from this script would count the script's pages it
held before exec.

Scenarios (N as the host rows of the table use it):
  parts   N `part` lines                                   (N = 200 000)
  chain   a chain of N features, each on the one before,   (N = 20 000)
          updated twice, its middle feature changed, updated again
  ladder  N features, each on the two before, the same     (N = 10 000)

and, run with and without --sequence (the diagram written as the run goes
must not make the process grow with it):
  picks   N `pick` lines on one agent                      (N = 200 000)

and `--check` of recorded workbench sessions (a page's actions, each read
against what the lines before it made):
  check   N recorded `pick` actions after a 100-line scenario  (N = 10 000)
  click   the cost of one recorded action after a scenario of 100 lines and
          after one of 100 000: (time with K actions - time with none) / K
          (K = 20 000)

Every size runs VOK_HOST_REPETITIONS times (default 5), the sizes alternating.
The time recorded is the fastest run's (on a shared machine other work only
ever adds time, and runs of a tenth of a second vary by half), the memory the
median peak.

Usage: host_scaling.py VOKHOST OUT.json [--scale S]
  --scale S  multiplies every N (a quick look: 0.1)
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

SCENARIOS = {"parts": 200_000, "chain": 20_000, "ladder": 10_000}


def parts(n):
    return "".join(f"part P{i}\n" for i in range(n))


def built_on(n, fan_in):
    lines = ["part G", "body G/Main"]
    for i in range(n):
        inputs = " ".join(f"F{i - k}" for k in range(1, fan_in + 1) if i - k >= 0)
        lines.append(f"feature G/Main/F{i} 0 0 {inputs}".rstrip())
    # The second update finds nothing stale (a walk without memory explores
    # every path for that); then a change in the middle.
    lines += ["update G", "update G", f"modify G/Main/F{n // 2}", "update G"]
    return "\n".join(lines) + "\n"


GENERATORS = {"parts": parts, "chain": lambda n: built_on(n, 1), "ladder": lambda n: built_on(n, 2)}


def picks(n):
    return "part P\nbody P/B\nfeature P/B/F 4 4\nagent a feature\n" + "pick a P/B/F/Face.1\n" * n


PICKS = 200_000


def record(scenario_lines, actions):
    """A recorded session: `part` lines, then a feature and an agent that
    the recorded actions (page picks, with their output) pick with."""
    scenario = [f"part X{i}" for i in range(scenario_lines - 4)]
    scenario += ["part P", "body P/B", "feature P/B/F 4 4", "agent a feature"]
    out = ["# vokhost workbench session: vokhost --serve s.vok", "# scenario s.vok:"]
    out += ["#| " + line for line in scenario]
    out.append("# end of the scenario")
    for k in range(actions):
        out += ["pick a P/B/F/Face.1", f"# => line {len(scenario) + 1 + k}: pick a P/B/F/Face.1",
                "# =>    accepted; value P/B/F (element F, selected F); error 0; context 0x0; featurized 1"]
    return "\n".join(out) + "\n"


CHECK_ACTIONS = 10_000
CLICK_SCENARIOS = (100, 100_000)
CLICK_ACTIONS = 20_000


def run_once(host, scenario, workdir, options=()):
    rss_file = os.path.join(workdir, "rss")
    started = time.monotonic()
    run = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss_file, host, *options,
                          *([] if scenario is None else [scenario])],
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.monotonic() - started
    if run.returncode != 0:
        raise RuntimeError(f"{host} {scenario}: exit status {run.returncode}\n"
                           f"{run.stderr.decode(errors='replace')[-2000:]}")
    with open(rss_file) as f:
        return elapsed, int(f.read().split()[-1])  # seconds, KiB


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("host")
    ap.add_argument("out")
    ap.add_argument("--scale", type=float, default=1.0)
    args = ap.parse_args()
    reps = int(os.environ.get("VOK_HOST_REPETITIONS", "5"))

    results = {}
    with tempfile.TemporaryDirectory() as workdir:
        for name, base in SCENARIOS.items():
            n = max(1, int(base * args.scale))
            files = {}
            for size in (n, 2 * n):
                files[size] = os.path.join(workdir, f"{name}-{size}.vok")
                with open(files[size], "w") as f:
                    f.write(GENERATORS[name](size))
            samples = {n: [], 2 * n: []}
            for _ in range(reps):
                for size in (n, 2 * n):
                    samples[size].append(run_once(args.host, files[size], workdir))
            results[name] = {
                str(size): {
                    "lines": size,
                    "seconds": min(s[0] for s in samples[size]),
                    "seconds_all": [round(s[0], 4) for s in samples[size]],
                    "max_rss_kib": statistics.median(s[1] for s in samples[size]),
                }
                for size in (n, 2 * n)
            }
            r = results[name]
            print(f"  {name}: {n} -> {2 * n}: {r[str(n)]['seconds']:.3f} -> "
                  f"{r[str(2 * n)]['seconds']:.3f} s, {r[str(n)]['max_rss_kib']} -> "
                  f"{r[str(2 * n)]['max_rss_kib']} KiB", file=sys.stderr)
            results[name]["n"] = n
        # The diagram's cost in memory: the same run with and without it.
        n = max(1, int(PICKS * args.scale))
        scenario = os.path.join(workdir, "picks.vok")
        with open(scenario, "w") as f:
            f.write(picks(n))
        diagram = os.path.join(workdir, "picks.mmd")
        samples = {"plain": [], "sequence": []}
        for _ in range(reps):
            samples["plain"].append(run_once(args.host, scenario, workdir, ["--max-bytes", "999999999"]))
            samples["sequence"].append(run_once(args.host, scenario, workdir,
                                                ["--max-bytes", "999999999", "--sequence", diagram]))
        diagram_bytes = os.path.getsize(diagram)
        os.remove(diagram)
        results["picks"] = {"n": n, "diagram_bytes": diagram_bytes}
        for key, s in samples.items():
            results["picks"][key] = {"seconds": min(x[0] for x in s),
                                     "max_rss_kib": statistics.median(x[1] for x in s)}
        r = results["picks"]
        print(f"  picks: {n}, diagram {diagram_bytes} bytes: {r['plain']['max_rss_kib']} KiB without, "
              f"{r['sequence']['max_rss_kib']} KiB with --sequence", file=sys.stderr)
        # --check: twice the actions, and an action after a long scenario.
        n = max(1, int(CHECK_ACTIONS * args.scale))
        files = {}
        for size in (n, 2 * n):
            files[size] = os.path.join(workdir, f"check-{size}.vok")
            with open(files[size], "w") as f:
                f.write(record(100, size))
        samples = {n: [], 2 * n: []}
        for _ in range(reps):
            for size in (n, 2 * n):
                samples[size].append(run_once(args.host, None, workdir, ["--check", files[size]]))
        results["check"] = {"n": n}
        for size in (n, 2 * n):
            results["check"][str(size)] = {"lines": size, "seconds": min(s[0] for s in samples[size]),
                                           "max_rss_kib": statistics.median(s[1] for s in samples[size])}
        r = results["check"]
        print(f"  check: {n} -> {2 * n} actions: {r[str(n)]['seconds']:.3f} -> {r[str(2 * n)]['seconds']:.3f} s",
              file=sys.stderr)
        k = max(1, int(CLICK_ACTIONS * args.scale))
        click = {"actions": k}
        for lines in CLICK_SCENARIOS:
            lines = max(5, int(lines * args.scale)) if lines > 100 else lines
            with_actions, without = (os.path.join(workdir, f"click-{lines}-{a}.vok") for a in (k, 0))
            with open(with_actions, "w") as f:
                f.write(record(lines, k))
            with open(without, "w") as f:
                f.write(record(lines, 0))
            timed = {"with": [], "without": []}
            for _ in range(reps):
                timed["with"].append(run_once(args.host, None, workdir, ["--check", with_actions])[0])
                timed["without"].append(run_once(args.host, None, workdir, ["--check", without])[0])
            click[str(lines)] = {"lines": lines, "seconds_with": min(timed["with"]),
                                 "seconds_without": min(timed["without"]),
                                 "ms_per_action": (min(timed["with"]) - min(timed["without"])) / k * 1000}
            print(f"  click after {lines} lines: {click[str(lines)]['ms_per_action']:.4f} ms", file=sys.stderr)
        results["click"] = click
    with open(args.out, "w") as f:
        json.dump({"repetitions": reps, "results": results}, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
