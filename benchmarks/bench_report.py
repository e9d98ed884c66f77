#!/usr/bin/env python3
"""Turns the JSON output of vok_bench and vok_bench_load into the table of
ratios (each subject against its baseline from the same run) with the goals.

Every figure is the median over the repetitions of a benchmark. Usage:
  bench_report.py [--check] [--markdown] RESULT.json...
With --check the exit status is 1 when a goal is missed (2 when a result
needed for a row is absent or a run reported an error).
"""
import argparse
import json
import statistics
import sys
from collections import defaultdict


def load_runs(paths):
    """{benchmark name: [run, ...]} over the single repetitions."""
    runs = defaultdict(list)
    errors = []
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        for b in data["benchmarks"]:
            if b.get("error_occurred"):
                errors.append(f'{b["name"]}: {b.get("error_message", "error")}')
                continue
            if b.get("run_type", "iteration") != "iteration":
                continue
            runs[b["run_name"]].append(b)
    return runs, errors


class Missing(Exception):
    pass


class Results:
    def __init__(self, runs):
        self.runs = runs

    def values(self, name, counter):
        if name not in self.runs:
            raise Missing(name)
        return [r[counter] for r in self.runs[name]]

    def median(self, name, counter):
        return statistics.median(self.values(name, counter))

    def names(self, prefix):
        return [n for n in self.runs if n.startswith(prefix)]


def ratio_row(label, res, subject, baseline, goal, counter="ns_per_call", scale=None):
    s = res.median(subject, counter)
    b = res.median(baseline, counter)
    if scale:
        s, b = s / scale[0], b / scale[1]
    r = s / b
    return {
        "label": label,
        "measured": f"{r:.2f}x",
        "detail": f"{s:.3g} / {b:.3g} ns",
        "goal": f"<= {goal}x",
        "met": r <= goal,
        "margin": f"{(goal - r) / goal * 100:+.0f}%",
    }


def zero_row(label, res, prefixes, counter, unit):
    worst = 0.0
    where = ""
    for prefix in prefixes:
        for name in res.names(prefix):
            v = max(res.values(name, counter))
            if v > worst:
                worst, where = v, name
    if not any(res.names(p) for p in prefixes):
        raise Missing(" / ".join(prefixes))
    return {
        "label": label,
        "measured": f"{worst:g}",
        "detail": f"max over runs{(' (' + where + ')') if where else ''}, {unit}",
        "goal": "0",
        "met": worst == 0,
        "margin": "",
    }


def rows(res):
    out = []
    base = "BM_MetaBaselineStatic"
    for label, subject in [
        ("interface MetaObject() vs function-local static", "BM_InterfaceMetaObject"),
        ("interface ClassName() vs function-local static", "BM_InterfaceClassName"),
        ("agent IsA() vs function-local static", "BM_AgentIsA"),
        ("agent GetMetaObject() vs function-local static", "BM_AgentGetMetaObject"),
    ]:
        out.append(ratio_row(label, res, subject, base, 1.1))
    out.append(zero_row("lock acquisitions during hot meta-class reads", res,
                        ["BM_MetaBaselineStatic", "BM_Interface", "BM_Agent", "BM_HotMetaReads"],
                        "lock_acquisitions", "total per run"))
    for op in ["CheckPath", "ProcessPath", "ElementInContext", "SetValueToSelect"]:
        out.append(ratio_row(f"agent {op} vs cached services pointer", res,
                             f"BM_Forward{op}", f"BM_Cached{op}", 2.5))
    out.append(zero_row("heap allocations per forwarding call", res, ["BM_Forward"],
                        "allocs_per_call", "per call"))

    small, large = "BM_ListValuation/1000", "BM_ListValuation/100000"
    n_small = res.median(small, "paths")
    n_large = res.median(large, "paths")
    row = ratio_row("SetListOfValuesToSelect time per path, 100 000 vs 1 000", res, large, small,
                    1.2, scale=(n_large, n_small))
    out.append(row)

    a_small, a_large = "BM_ListValuationAllocations/1000", "BM_ListValuationAllocations/100000"
    # Fixed-iteration runs carry the iteration count in their name.
    a_small = next((n for n in res.names(a_small + "/")), a_small)
    a_large = next((n for n in res.names(a_large + "/")), a_large)
    o_small = res.median(a_small, "other_allocs")
    o_large = res.median(a_large, "other_allocs")
    s_small = res.median(a_small, "set_storage_allocs")
    s_large = res.median(a_large, "set_storage_allocs")
    out.append({
        "label": "SetListOfValuesToSelect allocations beyond the result set's storage",
        "measured": f"{o_small:g} -> {o_large:g}",
        "detail": f"1 000 -> 100 000 paths; set storage {s_small:g} -> {s_large:g}",
        "goal": "O(1): equal",
        "met": o_small == o_large,
        "margin": "",
    })

    mod, empty = "BM_LoadUnload/module", "BM_LoadUnload/empty"
    regs = res.values(mod, "registrations_per_load")
    if any(r != 8 for r in regs):
        raise Missing(f"{mod}: the registration walk did not run on every load ({regs})")
    row = ratio_row("load + unload of VOKMecModUIUseItf vs an empty module", res, mod, empty,
                    1.1, counter="median_ns")
    row["detail"] = (f"{res.median(mod, 'median_ns') / 1000:.1f} / "
                     f"{res.median(empty, 'median_ns') / 1000:.1f} us")
    out.append(row)

    out.append(ratio_row("hot meta-class reads per call, 14 threads vs 1", res,
                         "BM_HotMetaReads/threads:14", "BM_HotMetaReads/threads:1", 1.5))
    return out


def diagnostics(res):
    """Context for the rows above; no goal."""
    out = []

    def ratio(label, subject, baseline):
        try:
            s = res.median(subject, "ns_per_call")
            b = res.median(baseline, "ns_per_call")
        except Missing:
            return
        out.append((label, f"{s / b:.2f}x", f"{s:.3g} / {b:.3g} ns"))

    ratio("control: function-local static read, 14 threads vs 1",
          "BM_BaselineStaticReads/threads:14", "BM_BaselineStaticReads/threads:1")
    ratio("floor: AddRef + CheckPath + Release vs cached CheckPath",
          "BM_FloorAddRefCheckPathRelease", "BM_CachedCheckPath")
    ratio("floor: QueryInterface + CheckPath + Release vs cached CheckPath",
          "BM_FloorQueryCheckPathRelease", "BM_CachedCheckPath")
    ratio("fresh services handle + CheckPath vs cached CheckPath",
          "BM_FreshHandleCheckPath", "BM_CachedCheckPath")
    try:
        for name, what in [("BM_LoadUnload/module", "VOKMecModUIUseItf"),
                           ("BM_LoadUnload/empty", "empty module")]:
            out.append((f"{what}: load / unload medians", "",
                        f"{res.median(name, 'load_median_ns') / 1000:.1f} / "
                        f"{res.median(name, 'unload_median_ns') / 1000:.1f} us"))
    except Missing:
        pass
    return out


def print_table(header, table, markdown):
    widths = [max(len(str(r[i])) for r in [header] + table) for i in range(len(header))]
    if markdown:
        print("| " + " | ".join(header) + " |")
        print("|" + "|".join("---" for _ in header) + "|")
        for r in table:
            print("| " + " | ".join(str(c) for c in r) + " |")
    else:
        line = "  ".join(h.ljust(w) for h, w in zip(header, widths))
        print(line)
        print("-" * len(line))
        for r in table:
            print("  ".join(str(c).ljust(w) for c, w in zip(r, widths)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--check", action="store_true", help="exit 1 when a goal is missed")
    ap.add_argument("--markdown", action="store_true")
    ap.add_argument("results", nargs="+")
    args = ap.parse_args()

    runs, errors = load_runs(args.results)
    for e in errors:
        print(f"benchmark error: {e}", file=sys.stderr)
    res = Results(runs)
    try:
        table = rows(res)
    except Missing as m:
        print(f"missing result: {m}", file=sys.stderr)
        return 2
    reps = min(len(v) for v in runs.values())
    print(f"medians over {reps} repetitions, baselines interleaved with their subjects\n")
    print_table(["ratio", "measured", "goal", "met", "margin", "figures"],
                [[r["label"], r["measured"], r["goal"], "yes" if r["met"] else "NO", r["margin"],
                  r["detail"]] for r in table], args.markdown)
    diag = diagnostics(res)
    if diag:
        print()
        print_table(["context (no goal)", "ratio", "figures"], [list(d) for d in diag],
                    args.markdown)
    missed = [r["label"] for r in table if not r["met"]]
    print(f"\n{len(table) - len(missed)} of {len(table)} goals met")
    if errors:
        return 2
    return 1 if (args.check and missed) else 0


if __name__ == "__main__":
    sys.exit(main())
