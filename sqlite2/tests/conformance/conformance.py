#!/usr/bin/env python3
"""Compares the engine's answers with the reference answers of the corpus.

For every file of the manifest (expected.jsonl) the probe runs the tester's
call sequence on a private copy of the corpus, from the corpus folder, with
the manifest's relative path, so that texts quoting the path compare exactly.
Files listed in deviations.jsonl are compared with the answer this project
gives on purpose instead. Where the reference crashed or hung, the engine
must finish and deliver at least the rows the reference delivered before.

Afterwards every file of the copy must be byte for byte what it was, and no
file may have appeared or vanished: the engine never writes.

Prints one line per difference and the figure "conformance: N/M identical";
exits 1 when anything differs or changed.

usage: conformance.py PROBE CORPUS_DIR [--runner PROGRAM] [--paths CHOICE]
  --runner runs the probe through another program (for example wine).
  --paths  has the probe take the check's paths CHOICE (plain, default or
           forced); the answers must be the same.
"""
import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

FIELDS = ("open_ok", "open_err", "exec_rc", "exec_err", "ncols", "rows")
CATEGORY = {1: "odd", 2: "sound", 3: "targeted", 4: "random", 5: "installation"}


def tree_state(root):
    """Every file below root with its bytes' digest."""
    state = {}
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                state[os.path.relpath(path, root)] = hashlib.sha256(f.read()).hexdigest()
    return state


def run_probe_batch(command, cwd, relative_paths, timeout):
    """All answers from one probe run, or None when that run failed (then
    each file is run on its own, so that a failure points at its file)."""
    try:
        done = subprocess.run(command + relative_paths, cwd=cwd, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    lines = [l for l in done.stdout.decode("latin-1").splitlines() if l.strip()]
    if done.returncode != 0 or len(lines) != len(relative_paths):
        return None
    answers = [json.loads(l) for l in lines]
    if [a["file"] for a in answers] != relative_paths:
        return None
    return answers


def run_probe(command, cwd, relative_path, timeout):
    """The probe's JSON answer for one file, or a text saying how it failed."""
    try:
        done = subprocess.run(command + [relative_path], cwd=cwd, capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, "did not finish in %d s" % timeout
    if done.returncode != 0:
        return None, "probe ended with status %d: %s" % (done.returncode, done.stderr.decode(errors="replace")[-500:])
    lines = [l for l in done.stdout.decode("latin-1").splitlines() if l.strip()]
    if len(lines) != 1:
        return None, "probe printed %d lines" % len(lines)
    return json.loads(lines[0]), None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("probe")
    parser.add_argument("corpus")
    parser.add_argument("--runner", default=None)
    parser.add_argument("--timeout", type=int, default=60)
    parser.add_argument("--paths", choices=("plain", "default", "forced"), default="default")
    args = parser.parse_args()

    manifest = [json.loads(l) for l in open(os.path.join(args.corpus, "expected.jsonl"), encoding="utf-8") if l.strip()]
    deviations = {}
    deviation_file = os.path.join(args.corpus, "deviations.jsonl")
    if os.path.exists(deviation_file):
        for l in open(deviation_file, encoding="utf-8"):
            if l.strip():
                d = json.loads(l)
                deviations[d["file"]] = d["expect"]

    problems = []
    # A changed checkout (line-end conversion, a lost file) would make every
    # comparison after it meaningless.
    for case in manifest:
        if case["size"] is None:
            continue
        path = os.path.join(args.corpus, case["file"])
        if not os.path.isfile(path):
            problems.append("%s: missing from the corpus" % case["file"])
            continue
        data = open(path, "rb").read()
        if len(data) != case["size"] or hashlib.sha256(data).hexdigest() != case["sha256"]:
            problems.append("%s: not the file the manifest describes" % case["file"])
    if problems:
        print("\n".join(problems))
        return 1

    command = ([args.runner] if args.runner else []) + [os.path.abspath(args.probe), "--paths", args.paths]
    scratch = tempfile.mkdtemp(prefix="tarno-conformance-")
    try:
        copy = os.path.join(scratch, "corpus")
        shutil.copytree(args.corpus, copy)
        before = tree_state(copy)
        identical = 0
        per_category = {}
        started = time.monotonic()
        batch = run_probe_batch(command, copy, [c["file"] for c in manifest], args.timeout * 10)
        for number, case in enumerate(manifest):
            name = case["file"]
            if batch is not None:
                got, failure = batch[number], None
            else:
                got, failure = run_probe(command, copy, name, args.timeout)
            category = CATEGORY.get(case["category"], str(case["category"]))
            total = per_category.setdefault(category, [0, 0])
            total[1] += 1
            if failure:
                problems.append("%s: %s" % (name, failure))
                continue
            if name in deviations:
                want = deviations[name]
            else:
                want = {f: case[f] for f in FIELDS}
            if case["crashed"] or case["timed_out"]:
                # The reference died here; its rows so far must come first,
                # and the engine must have ended the statement.
                same = got["rows"][: len(want["rows"])] == want["rows"] and got["open_ok"] is not None
                if same:
                    print("%s: the reference %s; this engine: %s" % (
                        name, "crashed" if case["crashed"] else "hung",
                        json.dumps({f: got[f] for f in FIELDS})))
            else:
                same = all(got[f] == want[f] for f in FIELDS)
            if same:
                identical += 1
                total[0] += 1
            else:
                differing = [f for f in FIELDS if got[f] != want.get(f)]
                problems.append("%s: differs in %s\n  expected %s\n  got      %s" % (
                    name, ", ".join(differing), json.dumps({f: want.get(f) for f in differing}),
                    json.dumps({f: got[f] for f in differing})))
        elapsed = time.monotonic() - started
        after = tree_state(copy)
        for path in sorted(set(before) | set(after)):
            if path not in after:
                problems.append("%s: removed by the engine" % path)
            elif path not in before:
                problems.append("%s: created by the engine" % path)
            elif before[path] != after[path]:
                problems.append("%s: changed by the engine" % path)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    for p in problems:
        print(p)
    for category, (same, total) in per_category.items():
        print("  %-12s %d/%d" % (category, same, total))
    print("conformance (%s paths): %d/%d identical (%d deviations on purpose applied), %.1f s" % (
        args.paths, identical, len(manifest), len(deviations), elapsed))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
