#!/usr/bin/env bash
# Runs the save reader's fuzz target for a few seconds on the seed corpus.
#
#   run-fuzz.sh CLANG EXE WORK SEEDS TOOL ROOT SOURCE... -- DEPENDENCY...
#
# CLANG empty: EXE is already built (the build's compiler is clang). Otherwise EXE is built
# here with CLANG from the sources whenever one of the dependencies is newer. Exits 77 (the
# test's skip code) when there is no clang++ or it has no libFuzzer runtime.
set -euo pipefail

clang="$1" exe="$2" work="$3" seeds="$4" tool="$5" root="$6"
shift 6
sources=()
while [[ $# -gt 0 && "$1" != "--" ]]; do sources+=("$1"); shift; done
[[ $# -gt 0 ]] && shift
dependencies=("${sources[@]}" "$@")

mkdir -p "$work"
if [[ -n "$clang" ]]; then
    if [[ "$clang" == *NOTFOUND* || ! -x "$clang" ]]; then
        echo "save fuzz test skipped: no clang++ on this machine (libFuzzer needs clang)"
        exit 77
    fi
    if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
        "$clang" -x c++ -fsanitize=fuzzer - -o "$work/probe" 2>"$work/probe.log"; then
        echo "save fuzz test skipped: $clang cannot build libFuzzer targets:"
        cat "$work/probe.log"
        exit 77
    fi
    stale=0
    [[ -x "$exe" ]] || stale=1
    for d in "${dependencies[@]}"; do [[ "$d" -nt "$exe" ]] && stale=1; done
    if [[ $stale -eq 1 ]]; then
        echo "building $exe with $clang"
        "$clang" -std=c++20 -O1 -g -Wall -Wextra -fsanitize=fuzzer,address,undefined \
            -fno-sanitize-recover=undefined -I"$root" "${sources[@]}" -o "$exe"
    fi
fi

# libFuzzer adds what it finds to its first corpus folder: work on a copy of the seeds, with
# a scrambled twin of each plain seed so both readings start from real save files.
corpus="$work/corpus"
rm -rf "$corpus"
mkdir -p "$corpus"
cp "$seeds"/* "$corpus"/
if [[ -x "$tool" ]]; then
    for seed in "$seeds"/*.txt; do
        "$tool" encode "$seed" >"$corpus/$(basename "$seed" .txt).save"
    done
else
    echo "note: $tool not built; only the plain seeds are used"
fi

"$exe" -max_total_time=5 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/" "$corpus"
