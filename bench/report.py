#!/usr/bin/env python3
"""Runs the scene benchmark and writes its figures, as ratios to the frame copy
measured in the same run, into docs/performance.md between the scene markers."""
import json, pathlib, subprocess, sys

root = pathlib.Path(__file__).resolve().parent.parent
binary = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "build/default/bench/scene_bench"
out = json.loads(subprocess.run([str(binary), "--benchmark_format=json", "--benchmark_repetitions=5",
                                 "--benchmark_report_aggregates_only=true"],
                                check=True, capture_output=True, text=True).stdout)
median = {}
for b in out["benchmarks"]:
    if b.get("aggregate_name") == "median":
        median[b["run_name"]] = (b["real_time"], b.get("label", ""))

def copy_of(label):
    size = label.split()[0]
    for name, (t, l) in median.items():
        if name.startswith("FrameCopy") and l == size:
            return t
    return None

rows = ["| benchmark | screen, monsters | median µs | ratio to the frame copy |", "|---|---|---|---|"]
for name, (t, label) in median.items():
    base = copy_of(label)
    ratio = f"{t / base:.3f}" if base else "—"
    rows.append(f"| {name.split('/')[0]} | {label} | {t:.1f} | {ratio} |")
ctx = out["context"]
text = "\n".join([
    "<!-- scene-bench:begin -->",
    f"Measured by `bench/report.py` on {ctx.get('num_cpus')} CPUs at {ctx.get('mhz_per_cpu')} MHz, "
    f"{ctx.get('library_build_type')} Google Benchmark, median of 5 repetitions.",
    "", *rows, "<!-- scene-bench:end -->"])
doc = root / "docs/performance.md"
current = doc.read_text() if doc.exists() else "# Performance\n\n<!-- scene-bench:begin -->\n<!-- scene-bench:end -->\n"
start, end = current.find("<!-- scene-bench:begin -->"), current.find("<!-- scene-bench:end -->")
if start < 0 or end < 0:
    current += "\n<!-- scene-bench:begin -->\n<!-- scene-bench:end -->\n"
    start, end = current.find("<!-- scene-bench:begin -->"), current.find("<!-- scene-bench:end -->")
doc.write_text(current[:start] + text + current[end + len("<!-- scene-bench:end -->"):])
print(text)
