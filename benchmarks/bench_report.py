#!/usr/bin/env python3
"""Turns the results of the benchmarks into the table of ratios (each subject
against its baseline from the same run) with the goals:
  - RESULT.json: Google Benchmark output of vok_bench and vok_bench_load
    (wall-clock rows; every figure the median over the repetitions);
  - --instructions FILE: count_instructions.py's output (instruction rows);
  - --host FILE: host_scaling.py's output (host rows, 2N against N lines);
  - --modeler FILE: Google Benchmark output of vok_bench_modeler (the part
    modeler against Open CASCADE alone).
Usage:
  bench_report.py [--check] [--markdown] [--instructions F] [--host F] [--modeler F]
                  [RESULT.json...]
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

    def one_of(self, prefix, k):
        """The k-th smallest (by its first argument) of the two benchmarks
        named `<prefix><size>...`: a row of size N and 2N."""
        sized = sorted(self.names(prefix), key=lambda n: int(n[len(prefix):].split("/")[0]))
        if len(sized) != 2:
            raise Missing(f"{prefix}<N> and {prefix}<2N>")
        return sized[k]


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
        "value": r,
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


# Goals. The forwarding goals are against the design's floor: the same
# services reached by a query, the call and a release, which every forwarding
# call must do.
FORWARD_VS_FLOOR = 1.25
# The valuation against its floor: the valuation's own handle and one per
# hook (DecodePath, ProcessPath), each a query and a release, and the calls.
SET_VALUE_VS_FLOOR = 1.25
LIST_LARGE_VS_SMALL = 1.1
LOAD_VS_EMPTY = 1.35
WALK_SHARE_OF_LOAD = 0.05
META_VS_STATIC = 1.1
THREADS_14_VS_1 = 1.5
# new + Release of a VOKPathElement once a module load has turned the
# live-object ledger on, against the same before any load.
LEDGER_AFTER_VS_BEFORE_1 = 1.5
LEDGER_AFTER_VS_BEFORE_4 = 2.0
HOST_2N_VS_N = 2.2
# The host's peak memory with --sequence against the same run without it: the
# diagram is written as the run goes, so only buffers and names add.
HOST_SEQUENCE_VS_PLAIN = 1.25
# A page's action (replayed by --check) after 100 000 lines against one after
# 100: each is read against what the lines before it made, not by reading them again.
HOST_CLICK_LONG_VS_SHORT = 1.2

# The part modeler against Open CASCADE doing the same work alone.
MODELER_LOAD_VS_OCCT = 1.1         # load of a STEP file vs reader ReadFile + TransferRoots + OneShape
MODELER_LOAD_HEAP_VS_OCCT = 1.3    # heap growth of that load vs OCCT's shape alone
MODELER_SAMPLES_VS_OCCT = 1.15     # loads of the occt-misc samples through the reader program vs OCCT in process
MODELER_FIRST_PICK_VS_MESH = 1.2   # mesh, edges and BVH (the first pick) vs BRepMesh alone
MODELER_PICK_VS_EXACT = 0.2        # a pick vs a loop of exact per-face intersections
MODELER_PICK_MAX_US = 50           # a pick on the 330-face plate
MODELER_SET_UPDATE_VS_OCCT = 1.2   # set + update vs the same OCCT operations, no naming
MODELER_RECOMPUTED = 8             # features the update recomputes
MODELER_ROUNDS_2R_VS_R = 2.2       # 2R rounds of set + update + pick vs R, on one document
MODELER_ROUNDS_HEAP_2R_VS_R = 1.05 # the heap after 2R rounds vs after R: re-meshes keep nothing
MODELER_PICK_2N_VS_N = 2.2         # the first pick after 2N features without geometry vs N

# The load rows in instructions. Callgrind counts the instructions run in
# user space, not the kernel's work of a load (opening, mapping, faulting in
# and unmapping the files), which is most of the empty module's time: the
# ratio of the counts alone (about 3.4-5.2 here) says little about the time a
# host waits. So the empty module's load + unload enters as a constant,
# EMPTY_LOAD_EQUIVALENT: its time in the instructions the module's extra
# work runs at, calibrated in wall-clock runs on this machine
# (docs/performance.md, "Load rows in instructions"): the empty module's time
# times the module's extra instructions over its extra time, 381 000 and
# 371 000 in two runs of different builds. The rows then read: the module's
# load + unload, (EMPTY_LOAD_EQUIVALENT + its extra instructions) over
# EMPTY_LOAD_EQUIVALENT, at most LOAD_VS_EMPTY; its registration walk and
# purge at most WALK_SHARE_OF_LOAD of that same sum.
EMPTY_LOAD_EQUIVALENT = 375_000


def rows(res):
    out = []
    base = "BM_MetaBaselineStatic"
    for label, subject in [
        ("interface MetaObject() vs function-local static", "BM_InterfaceMetaObject"),
        ("interface ClassName() vs function-local static", "BM_InterfaceClassName"),
        ("agent IsA() vs function-local static", "BM_AgentIsA"),
        ("agent GetMetaObject() vs function-local static", "BM_AgentGetMetaObject"),
    ]:
        out.append(ratio_row(label, res, subject, base, META_VS_STATIC))
    # The agent's reads are virtual calls into the module: against the same
    # read behind a virtual call into another library.
    for label, subject in [
        ("agent IsA() vs virtual call to a function-local static", "BM_AgentIsA"),
        ("agent GetMetaObject() vs virtual call to a function-local static", "BM_AgentGetMetaObject"),
    ]:
        out.append(ratio_row(label, res, subject, "BM_MetaBaselineVirtual", META_VS_STATIC))
    out.append(zero_row("lock acquisitions during hot meta-class reads", res,
                        ["BM_MetaBaselineStatic", "BM_Interface", "BM_Agent", "BM_HotMetaReads"],
                        "lock_acquisitions", "total per run"))
    for op in ["CheckPath", "ProcessPath", "ElementInContext"]:
        out.append(ratio_row(f"agent {op} vs QueryInterface + {op} + Release (floor)", res,
                             f"BM_Forward{op}", f"BM_Floor{op}", FORWARD_VS_FLOOR))
    out.append(ratio_row("agent SetValueToSelect vs 3 x (QueryInterface + Release) + its calls (floor)",
                         res, "BM_ForwardSetValueToSelect", "BM_FloorSetValueToSelect",
                         SET_VALUE_VS_FLOOR))
    out.append(zero_row("heap allocations per forwarding call", res, ["BM_Forward"],
                        "allocs_per_call", "per call"))
    out.append(zero_row("lock acquisitions during forwarding calls", res, ["BM_Forward"],
                        "lock_acquisitions", "total per run"))

    small, large = "BM_ListValuation/1000", "BM_ListValuation/100000"
    n_small = res.median(small, "paths")
    n_large = res.median(large, "paths")
    row = ratio_row("SetListOfValuesToSelect time per path, 100 000 vs 1 000", res, large, small,
                    LIST_LARGE_VS_SMALL, scale=(n_large, n_small))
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
                    LOAD_VS_EMPTY, counter="median_ns")
    row["detail"] = (f"{res.median(mod, 'median_ns') / 1000:.1f} / "
                     f"{res.median(empty, 'median_ns') / 1000:.1f} us")
    out.append(row)

    out.append(ratio_row("hot meta-class reads per call, 14 threads vs 1", res,
                         "BM_HotMetaReads/threads:14", "BM_HotMetaReads/threads:1",
                         THREADS_14_VS_1))
    for threads, goal in [(1, LEDGER_AFTER_VS_BEFORE_1), (4, LEDGER_AFTER_VS_BEFORE_4)]:
        out.append(ratio_row(f"new + Release after a module load vs before, {threads} thread"
                             f"{'s' if threads > 1 else ''}", res,
                             f"BM_NewRelease/after_load/threads:{threads}",
                             f"BM_NewRelease/before_load/threads:{threads}", goal))
    return out


def goal_row(label, value, goal, measured, detail, goal_text=None):
    return {
        "label": label,
        "measured": measured,
        "detail": detail,
        "goal": goal_text or f"<= {goal}x",
        "met": value <= goal,
        "value": value,
        "margin": f"{(goal - value) / goal * 100:+.0f}%",
    }


def instruction_rows(counts):
    """Rows of count_instructions.py's output: {name: {"per_unit": ...}}."""
    def per(name):
        if name not in counts:
            raise Missing(f"instruction count {name}")
        return counts[name]["per_unit"]

    out = []
    for op in ["CheckPath", "ProcessPath", "ElementInContext"]:
        s, b = per(f"Forward{op}"), per(f"Floor{op}")
        out.append(goal_row(f"instructions: agent {op} vs QueryInterface + {op} + Release",
                            s / b, FORWARD_VS_FLOOR, f"{s / b:.2f}x", f"{s:.0f} / {b:.0f} per call"))
    s, b = per("ForwardSetValueToSelect"), per("FloorSetValueToSelect")
    out.append(goal_row("instructions: agent SetValueToSelect vs 3 x (QueryInterface + Release) + its calls",
                        s / b, SET_VALUE_VS_FLOOR, f"{s / b:.2f}x", f"{s:.0f} / {b:.0f} per call"))
    s, b = per("List100000"), per("List1000")
    out.append(goal_row("instructions: SetListOfValuesToSelect per path, 100 000 vs 1 000", s / b,
                        LIST_LARGE_VS_SMALL, f"{s / b:.2f}x", f"{s:.1f} / {b:.1f} per path"))
    mod, empty, walk = per("LoadUnloadModule"), per("LoadUnloadEmpty"), per("WalkAndPurge")
    if counts["LoadUnloadModule"].get("registrations_per_load") != 8:
        raise Missing("LoadUnloadModule: the registration walk did not run on every load")
    extra = mod - empty
    ratio = (EMPTY_LOAD_EQUIVALENT + extra) / EMPTY_LOAD_EQUIVALENT
    out.append(goal_row("instructions: load + unload of VOKMecModUIUseItf vs an empty module", ratio,
                        LOAD_VS_EMPTY, f"{ratio:.2f}x",
                        f"{extra:.0f} more than the empty module's {empty:.0f}; "
                        f"allowed {(LOAD_VS_EMPTY - 1) * EMPTY_LOAD_EQUIVALENT:.0f}"))
    share = walk / (EMPTY_LOAD_EQUIVALENT + extra)
    out.append(goal_row("instructions: registration walk + purge vs the module's load + unload",
                        share, WALK_SHARE_OF_LOAD, f"{share * 100:.1f}%",
                        f"{walk:.0f} of {EMPTY_LOAD_EQUIVALENT + extra:.0f} (equivalents)",
                        goal_text=f"<= {WALK_SHARE_OF_LOAD * 100:g}%"))
    return out


def instruction_context(counts):
    out = []
    if "VirtualFloorCheckPath" in counts:
        s, b = counts["ForwardCheckPath"]["per_unit"], counts["VirtualFloorCheckPath"]["per_unit"]
        out.append(("instructions: agent CheckPath vs the floor behind a virtual call of its own",
                    f"{s / b:.2f}x", f"{s:.0f} / {b:.0f} per call"))
    try:
        mod, empty, walk = (counts[n]["per_unit"] for n in
                            ("LoadUnloadModule", "LoadUnloadEmpty", "WalkAndPurge"))
    except KeyError:
        return out
    out.append(("instructions: load + unload, module vs empty module, counted alone",
                f"{mod / empty:.2f}x", f"{mod:.0f} / {empty:.0f}"))
    out.append(("instructions: walk + purge vs the module's counted load + unload",
                f"{walk / mod * 100:.1f}%", f"{walk:.0f} / {mod:.0f}"))
    return out


def Thousands(n):
    return f"{n:,}".replace(",", " ")


HOST_SCENARIOS = [
    ("parts", "`part` lines"),
    ("chain", "features in a chain, updated"),
    ("ladder", "features each on the two before, updated"),
    ("check", "recorded actions replayed by --check"),
]


def host_rows(host):
    out = []
    for key, what in HOST_SCENARIOS:
        if key not in host:
            raise Missing(f"host scenario {key}")
        r = host[key]
        n = r["n"]
        small, large = r[str(n)], r[str(2 * n)]
        for metric, field, unit, fmt in [("time", "seconds", "s", "{:.3g}"),
                                         ("peak memory", "max_rss_kib", "MiB", "{:.1f}")]:
            a, b = large[field], small[field]
            if field == "max_rss_kib":
                a, b = a / 1024, b / 1024
            value = a / b
            out.append(goal_row(f"host {metric}, {Thousands(2 * n)} vs {Thousands(n)} {what}",
                                value, HOST_2N_VS_N, f"{value:.2f}x",
                                f"{fmt.format(a)} / {fmt.format(b)} {unit}"))
    if "picks" in host:
        r = host["picks"]
        a, b = r["sequence"]["max_rss_kib"] / 1024, r["plain"]["max_rss_kib"] / 1024
        out.append(goal_row(f"host peak memory, --sequence vs none, {Thousands(r['n'])} `pick` lines "
                            f"({r['diagram_bytes'] / 2**20:.0f} MiB diagram)",
                            a / b, HOST_SEQUENCE_VS_PLAIN, f"{a / b:.2f}x", f"{a:.1f} / {b:.1f} MiB"))
    if "click" not in host:
        raise Missing("host scenario click")
    c = host["click"]
    sizes = sorted((v for k, v in c.items() if k != "actions"), key=lambda v: v["lines"])
    short, long_ = sizes[0], sizes[-1]
    value = long_["ms_per_action"] / short["ms_per_action"]
    out.append(goal_row(f"host --check, one action after {Thousands(long_['lines'])} vs after "
                        f"{Thousands(short['lines'])} lines ({Thousands(c['actions'])} actions)",
                        value, HOST_CLICK_LONG_VS_SHORT, f"{value:.2f}x",
                        f"{long_['ms_per_action']:.4f} / {short['ms_per_action']:.4f} ms"))
    return out


def modeler_rows(res):
    """Rows of vok_bench_modeler's output."""
    out = []

    def ms(name):
        return res.median(name, "median_ns") / 1e6

    a, b = ms("BM_LoadStep/modeler"), ms("BM_LoadStep/occt")
    out.append(goal_row("modeler: load of a 330-face STEP part vs OCCT's read + transfer", a / b,
                        MODELER_LOAD_VS_OCCT, f"{a / b:.2f}x", f"{a:.1f} / {b:.1f} ms"))
    a = res.median("BM_LoadStep/modeler", "heap_bytes") / 2**20
    b = res.median("BM_LoadStep/occt", "heap_bytes") / 2**20
    out.append(goal_row("modeler: heap growth of that load vs OCCT's shape alone (mallinfo2)", a / b,
                        MODELER_LOAD_HEAP_VS_OCCT, f"{a / b:.2f}x", f"{a:.2f} / {b:.2f} MiB"))
    if res.names("BM_LoadSamples/modeler") and res.names("BM_LoadSamples/occt"):
        a, b = ms("BM_LoadSamples/modeler"), ms("BM_LoadSamples/occt")
        out.append(goal_row("modeler: loads of the occt-misc samples through the reader program vs OCCT in process",
                            a / b, MODELER_SAMPLES_VS_OCCT, f"{a / b:.2f}x", f"{a:.1f} / {b:.1f} ms"))
    a, b = ms("BM_FirstPick/modeler"), ms("BM_FirstPick/occt")
    out.append(goal_row("modeler: mesh, edges and triangle BVH (first pick) vs BRepMesh alone", a / b,
                        MODELER_FIRST_PICK_VS_MESH, f"{a / b:.2f}x", f"{a:.0f} / {b:.0f} ms"))
    a = res.median("BM_Pick/modeler", "ns_per_call") / 1000
    b = res.median("BM_Pick/occt", "ns_per_call") / 1000
    out.append(goal_row("modeler: ray pick on 330 faces vs exact per-face intersections", a / b,
                        MODELER_PICK_VS_EXACT, f"{a / b:.3f}x", f"{a:.1f} / {b:.0f} us"))
    out.append(goal_row("modeler: ray pick on 330 faces, time", a, MODELER_PICK_MAX_US, f"{a:.1f} us",
                        "median over the repetitions", goal_text=f"<= {MODELER_PICK_MAX_US} us"))
    a, b = ms("BM_SetUpdate/modeler"), ms("BM_SetUpdate/occt")
    out.append(goal_row("modeler: set on feature 3 of body 2 (5 x 10) + update vs the OCCT operations",
                        a / b, MODELER_SET_UPDATE_VS_OCCT, f"{a / b:.2f}x", f"{a:.1f} / {b:.1f} ms"))
    n = res.median("BM_SetUpdate/modeler", "recomputed")
    features = res.median("BM_SetUpdate/modeler", "features")
    out.append({
        "label": "modeler: features recomputed by that update",
        "measured": f"{n:g}",
        "detail": f"of {features:g} features; the OCCT side does "
                  f"{res.median('BM_SetUpdate/occt', 'recomputed'):g} operations",
        "goal": f"{MODELER_RECOMPUTED}",
        "met": n == MODELER_RECOMPUTED and features == 50,
        "margin": "",
    })
    small, large = res.one_of("BM_Rounds/", 0), res.one_of("BM_Rounds/", 1)
    a, b = res.median(large, "median_ns") / 1e6, res.median(small, "median_ns") / 1e6
    r2, r1 = large.split("/")[1], small.split("/")[1]
    out.append(goal_row(f"modeler: {r2} vs {r1} rounds of set + update + pick on one part", a / b,
                        MODELER_ROUNDS_2R_VS_R, f"{a / b:.2f}x", f"{a:.0f} / {b:.0f} ms"))
    a = res.median(large, "heap_bytes") / 1024
    b = res.median(large, "heap_half") / 1024
    out.append(goal_row(f"modeler: heap after {r2} vs after {r1} of those rounds (mallinfo2)", a / b,
                        MODELER_ROUNDS_HEAP_2R_VS_R, f"{a / b:.2f}x", f"{a:.0f} / {b:.0f} KiB"))
    small, large = res.one_of("BM_PickAfterCounts/", 0), res.one_of("BM_PickAfterCounts/", 1)
    a, b = res.median(large, "median_ns") / 1e6, res.median(small, "median_ns") / 1e6
    n2, n1 = (int(x.split("/")[1]) for x in (large, small))
    out.append(goal_row(f"modeler: first pick after {Thousands(n2)} vs {Thousands(n1)} features without geometry",
                        a / b, MODELER_PICK_2N_VS_N, f"{a / b:.2f}x", f"{a:.2f} / {b:.2f} ms"))
    return out


def modeler_context(res):
    out = []
    try:
        a = res.median("BM_LoadStep/modeler", "heap_bytes")
        b = res.median("BM_LoadStep/occt", "heap_bytes")
        e = res.median("BM_LoadStep/elements", "heap_bytes")
        out.append(("modeler: heap of the load beyond OCCT's shape, of it the part's element objects",
                    f"{e / (a - b) * 100:.0f}%" if a > b else "", f"{(a - b) / 1024:.0f} KiB, {e / 1024:.0f} KiB"))
    except Missing:
        pass
    try:
        a = res.median("BM_SetUpdate/modeler", "median_ns") / 1e6
        b = res.median("BM_SetUpdate/occt_checked", "median_ns") / 1e6
        out.append(("modeler: set + update vs the OCCT operations with the modeler's checks",
                    f"{a / b:.2f}x", f"{a:.1f} / {b:.1f} ms"))
    except Missing:
        pass
    try:
        a = res.median("BM_Pick/modeler", "hits")
        b = res.median("BM_Pick/occt", "hits")
        out.append(("modeler: rays of 256 that hit, mesh pick / exact", "", f"{a:g} / {b:g}"))
    except Missing:
        pass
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
    for op in ["CheckPath", "ProcessPath", "ElementInContext"]:
        ratio(f"agent {op} vs cached services pointer", f"BM_Forward{op}", f"BM_Cached{op}")
    ratio("agent SetValueToSelect vs cached services pointer",
          "BM_ForwardSetValueToSelect", "BM_CachedSetValueToSelect")
    ratio("AddRef + CheckPath + Release vs cached CheckPath",
          "BM_FloorAddRefCheckPathRelease", "BM_CachedCheckPath")
    ratio("floor: QueryInterface + CheckPath + Release vs cached CheckPath",
          "BM_FloorCheckPath", "BM_CachedCheckPath")
    ratio("agent CheckPath vs the floor behind a virtual call of its own",
          "BM_ForwardCheckPath", "BM_VirtualFloorCheckPath")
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
    ap.add_argument("--instructions", help="count_instructions.py output")
    ap.add_argument("--host", help="host_scaling.py output")
    ap.add_argument("--modeler", help="vok_bench_modeler output (Google Benchmark JSON)")
    ap.add_argument("--known-misses", help="file of goals missed today, each with the ratio it must "
                    "not exceed (see benchmarks/known-misses.txt)")
    ap.add_argument("results", nargs="*")
    args = ap.parse_args()
    if not (args.results or args.instructions or args.host or args.modeler):
        ap.error("nothing to report")

    runs, errors = load_runs(args.results)
    modeler_runs, modeler_errors = load_runs([args.modeler] if args.modeler else [])
    errors += modeler_errors
    for e in errors:
        print(f"benchmark error: {e}", file=sys.stderr)
    res = Results(runs)
    table, context = [], []
    try:
        if args.results:
            table += rows(res)
            context += diagnostics(res)
        if args.instructions:
            with open(args.instructions) as f:
                counts = json.load(f)["results"]
            table += instruction_rows(counts)
            context += instruction_context(counts)
        if args.host:
            with open(args.host) as f:
                table += host_rows(json.load(f)["results"])
        if args.modeler:
            table += modeler_rows(Results(modeler_runs))
            context += modeler_context(Results(modeler_runs))
    except Missing as m:
        print(f"missing result: {m}", file=sys.stderr)
        return 2
    if runs or modeler_runs:
        reps = min(len(v) for v in list(runs.values()) + list(modeler_runs.values()))
        print(f"wall-clock rows: medians over {reps} repetitions, baselines interleaved with "
              f"their subjects\n")
    print_table(["ratio", "measured", "goal", "met", "margin", "figures"],
                [[r["label"], r["measured"], r["goal"], "yes" if r["met"] else "NO", r["margin"],
                  r["detail"]] for r in table], args.markdown)
    if context:
        print()
        print_table(["context (no goal)", "ratio", "figures"], [list(d) for d in context],
                    args.markdown)
    missed = [r["label"] for r in table if not r["met"]]
    print(f"\n{len(table) - len(missed)} of {len(table)} goals met")
    if errors:
        return 2
    if args.known_misses:
        return known_miss_verdict(table, read_known_misses(args.known_misses), args.check)
    return 1 if (args.check and missed) else 0


def read_known_misses(path):
    """{label: ceiling} from lines `<ceiling> <label>`; '#' starts a comment."""
    known = {}
    with open(path) as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            ceiling, _, label = line.partition(" ")
            try:
                known[label.strip()] = float(ceiling)
            except ValueError:
                raise SystemExit(f"{path}:{number}: expected '<ceiling> <label>'")
    return known


def known_miss_verdict(table, known, check):
    """A goal missed today may stay missed, but no worse than its ceiling. Fails
    on a miss that is not listed, on a listed row above its ceiling, on a listed
    row that now meets its goal (the entry is stale: remove it) and on a listed
    label that no row has."""
    problems = []
    labels = {r["label"] for r in table}
    for r in table:
        ceiling = known.get(r["label"])
        value = r.get("value")
        if ceiling is None:
            if not r["met"]:
                problems.append(f"missed: {r['label']} ({r['measured']}, goal {r['goal']})")
        elif r["met"]:
            problems.append(f"now met, remove it from the known misses: {r['label']}")
        elif value is None or value > ceiling:
            problems.append(f"worse than its known figure {ceiling:g}: {r['label']} ({r['measured']})")
        else:
            print(f"known miss (no worse than {ceiling:g}): {r['label']} {r['measured']}")
    for label in known:
        if label not in labels:
            problems.append(f"known miss names no row: {label}")
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if (check and problems) else 0


if __name__ == "__main__":
    sys.exit(main())
