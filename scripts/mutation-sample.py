#!/usr/bin/env python3
"""A seeded sample of mutants of src/, each judged by `ctest` alone.

    scripts/mutation-sample.py [--seed S] [--count N] [--under src/FOLDER] [--build DIR] [--jobs J]

Each mutant changes one place of one src/**/*.cpp file (the generated
character tables left out): a relational operator flipped (< <=, > >=,
== !=), an integer literal one up or down, a `!` dropped, a call statement
dropped, or an early return at the top of a void or bool function. The
script builds DIR (a release build, configured if it is missing) with the
mutant, runs ctest there, and counts the mutant killed when a test fails,
survived when all pass; a mutant that does not compile is counted apart.
The source file is put back after each mutant, also on an interrupt, and
DIR is rebuilt from the clean source at the end.

The sample and each survivor's diff go to standard output; the same seed and
source give the same sample (and --minutes cuts it short in its order).
"""

import argparse
import os
import random
import re
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GENERATED = re.compile(r"_table\.cpp$")


def masked(text):
    """The text with comments, string and character literals blanked, so
    that the patterns below only ever match code."""
    out = list(text)
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            k = text.find("(", i)
            delim = text[i + 2:k]
            j = text.find(")" + delim + '"', k)
            j = n if j < 0 else j + len(delim) + 2
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # a digit separator: 1'000
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            j += 1
        else:
            i += 1
            continue
        for k in range(i, min(j, n)):
            if out[k] != "\n":
                out[k] = " "
        i = j
    return "".join(out)


RELATIONAL = {" < ": " <= ", " <= ": " < ", " > ": " >= ", " >= ": " > ", " == ": " != ", " != ": " == "}
REL_RE = re.compile(r" (<=|>=|==|!=|<|>) ")
LITERAL_RE = re.compile(r"(?<![\w.'])(\d+)(?![\w.'])")
NOT_RE = re.compile(r"!(?=[A-Za-z_(])")
CALL_RE = re.compile(r"^([ \t]+)((?:[A-Za-z_][\w:]*(?:\.|->))*[A-Za-z_][\w:]*\(.*\);)[ \t]*$", re.M)
FUNC_RE = re.compile(r"^(?:static |inline |constexpr )*(void|bool) ([A-Za-z_][\w:]*)\([^;{]*\)(?: const)? \{[ \t]*$", re.M)
NOT_CALLS = ("return", "if", "while", "for", "switch", "sizeof", "static_assert", "case", "delete")


def sites(path):
    text = open(path, encoding="latin-1").read()
    code = masked(text)
    found = []
    for m in REL_RE.finditer(code):
        line_start = code.rfind("\n", 0, m.start()) + 1
        line = code[line_start:code.find("\n", m.start())]
        if "template" in line or "#include" in line or "<<" in line or ">>" in line:
            continue
        found.append(("relational", m.start(), m.group(0), RELATIONAL[m.group(0)]))
    for m in LITERAL_RE.finditer(code):
        line_start = code.rfind("\n", 0, m.start()) + 1
        if code[line_start:m.start()].lstrip().startswith("#"):
            continue
        v = int(m.group(1))
        found.append(("+1", m.start(), m.group(1), str(v + 1)))
        if v > 0:
            found.append(("-1", m.start(), m.group(1), str(v - 1)))
    for m in NOT_RE.finditer(code):
        found.append(("drop !", m.start(), "!", ""))
    for m in CALL_RE.finditer(code):
        stmt = m.group(2)
        if stmt.split("(")[0].split(":")[-1] in NOT_CALLS or "=" in stmt.split("(")[0]:
            continue
        if stmt.count("(") != stmt.count(")"):
            continue
        found.append(("drop call", m.start(2), stmt, ";"))
    for m in FUNC_RE.finditer(code):
        ret = "return;" if m.group(1) == "void" else "return false;"
        found.append(("early return", m.end(), "", " " + ret))
        if m.group(1) == "bool":
            found.append(("early return", m.end(), "", " return true;"))
    return text, found


def line_of(text, pos):
    return text.count("\n", 0, pos) + 1


def run(cmd, cwd, timeout):
    try:
        r = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)
        return r.returncode, r.stdout.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        return -1, "timed out"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--seed", type=int, default=29)
    ap.add_argument("--count", type=int, default=40)
    ap.add_argument("--build", default=os.path.join(ROOT, "build-mutation"))
    ap.add_argument("--jobs", type=int, default=8)
    ap.add_argument("--minutes", type=float, default=0, help="take no new mutant after this long (0: no limit)")
    ap.add_argument("--list", action="store_true", help="print the sample's mutants; build nothing")
    ap.add_argument("--under", default="src", help="mutate only the files under this folder of the source")
    args = ap.parse_args()
    # A kill puts the source back as an interrupt does.
    signal.signal(signal.SIGTERM, lambda *_: (_ for _ in ()).throw(KeyboardInterrupt()))
    began = time.time()

    files = []
    for d, _, names in os.walk(os.path.join(ROOT, args.under)):
        files += [os.path.join(d, f) for f in names if f.endswith(".cpp") and not GENERATED.search(f)]
    files.sort()
    population = []
    for f in files:
        _, found = sites(f)
        population += [(f,) + s for s in found]
    rng = random.Random(args.seed)
    sample = rng.sample(population, min(args.count, len(population)))
    print(f"seed {args.seed}: {len(sample)} mutants of {len(population)} sites in {len(files)} files", flush=True)
    if args.list:
        for n, (path, kind, pos, old, new) in enumerate(sample, 1):
            text = open(path, encoding="latin-1").read()
            line = line_of(text, pos)
            mutant = text[:pos] + new + text[pos + len(old):]
            print(f"[{n}] {os.path.relpath(path, ROOT)}:{line} {kind}\n  - {text.splitlines()[line - 1].strip()}"
                  f"\n  + {mutant.splitlines()[line - 1].strip()}")
        return 0

    if not os.path.exists(os.path.join(args.build, "CMakeCache.txt")):
        subprocess.run(["cmake", "-S", ROOT, "-B", args.build, "-DCMAKE_BUILD_TYPE=Release"], check=True,
                       stdout=subprocess.DEVNULL)
    code, out = run(["cmake", "--build", args.build, f"-j{args.jobs}"], ROOT, 1800)
    if code != 0:
        sys.exit("the clean source does not build:\n" + out[-3000:])
    code, out = run(["ctest", "--test-dir", args.build, f"-j{args.jobs}"], ROOT, 1800)
    if code != 0:
        sys.exit("ctest fails on the clean source:\n" + out[-3000:])

    killed, survived, broken = [], [], []
    for n, (path, kind, pos, old, new) in enumerate(sample, 1):
        if args.minutes and time.time() - began > args.minutes * 60:
            print(f"time is up after {n - 1} mutants", flush=True)
            break
        text = open(path, encoding="latin-1").read()
        mutant = text[:pos] + new + text[pos + len(old):]
        rel = os.path.relpath(path, ROOT)
        where = f"{rel}:{line_of(text, pos)}"
        before = text.splitlines()[line_of(text, pos) - 1].strip()
        after = mutant.splitlines()[line_of(text, pos) - 1].strip()
        try:
            with open(path, "w", encoding="latin-1") as f:
                f.write(mutant)
            start = time.time()
            code, out = run(["cmake", "--build", args.build, f"-j{args.jobs}"], ROOT, 1800)
            if code != 0:
                verdict = "does not compile"
                broken.append((where, kind, before, after))
            else:
                code, out = run(["ctest", "--test-dir", args.build, f"-j{args.jobs}", "--timeout", "120"], ROOT,
                                1800)
                if code == 0:
                    verdict = "SURVIVED"
                    survived.append((where, kind, before, after))
                else:
                    failed = re.findall(r"\d+ - (\S+) \(", out)
                    verdict = "killed by " + (", ".join(failed[:3]) or "ctest") + (" ..." if len(failed) > 3 else "")
                    killed.append((where, kind))
        finally:
            with open(path, "w", encoding="latin-1") as f:
                f.write(text)
        print(f"[{n}/{len(sample)}] {where} {kind}: {verdict} ({time.time() - start:.0f} s)", flush=True)

    run(["cmake", "--build", args.build, f"-j{args.jobs}"], ROOT, 1800)
    judged = len(killed) + len(survived)
    rate = 100.0 * len(killed) / judged if judged else 0.0
    print(f"\nseed {args.seed}, {judged + len(broken)} mutants run: {len(killed)} killed, {len(survived)} survived, "
          f"{len(broken)} do not compile; kill rate {len(killed)}/{judged} = {rate:.1f}%")
    for where, kind, before, after in survived:
        print(f"survivor {where} ({kind})\n  - {before}\n  + {after}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
