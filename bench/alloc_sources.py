#!/usr/bin/env python3
"""Where the heap allocations of a bench's steady-state turns come from.

Runs a bench binary under heaptrack, keeps the allocations whose call stack passes through
`--within` (the function that plays one measured turn) and prints the top game functions that
asked for them, per turn.

    bench/alloc_sources.py build-bench/bin/SkillTurnBench --filter cast:1 --within 'BM_SkillTurn'

An optimised build inlines the bench's own lambdas: name a frame that stays, such as the bench
function (the turns and the frames after them) or 'AttRunLv::EnemyAutomatic()' (the turns only;
pass --turns then, since the count is read from allocs_per_cycle).
"""

import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile

GAME = re.compile(r"(battle|skills|platform|core|items|meta|server)::")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("bench", help="bench binary")
    ap.add_argument("--filter", default="", help="--benchmark_filter of the bench")
    ap.add_argument("--within", required=True,
                    help="text of the stack frame that plays one turn (its symbol)")
    ap.add_argument("--turns", type=float,
                    help="turns played; default: read allocs_per_cycle from the bench's output")
    ap.add_argument("--depth", type=int, default=3, help="game frames shown per source")
    ap.add_argument("-n", type=int, default=15, help="sources shown")
    args = ap.parse_args()

    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, "trace")
        run = subprocess.run(["heaptrack", "-o", data, args.bench,
                              "--benchmark_filter=" + args.filter],
                             capture_output=True, text=True)
        if run.returncode:
            sys.exit(run.stdout + run.stderr)
        stacks = os.path.join(tmp, "stacks.txt")
        subprocess.run(["heaptrack_print", "-f", data + ".zst", "-F", stacks,
                        "--flamegraph-cost-type", "allocations"],
                       capture_output=True, check=True)
        sources, total = collections.Counter(), 0
        with open(stacks, encoding="utf-8", errors="replace") as f:
            for line in f:
                stack, _, count = line.rstrip().rpartition(" ")
                frames = stack.split(";")
                if not any(args.within in fr for fr in frames):
                    continue
                total += int(count)
                game = [fr for fr in frames if GAME.match(fr)]
                if game:
                    sources[" < ".join(g[:70] for g in game[:-args.depth - 1:-1])] += int(count)
    if not total:
        sys.exit("no allocation passes through a frame containing %r" % args.within)
    turns = args.turns
    if not turns:
        per = re.search(r"allocs_per_cycle=([0-9.]+)", run.stdout)
        turns = total / float(per.group(1)) if per else 1
    print("%d allocations in about %.0f turns: %.1f per turn" % (total, turns, total / turns))
    for source, count in sources.most_common(args.n):
        print("%8.1f  %s" % (count / turns, source))


if __name__ == "__main__":
    main()
