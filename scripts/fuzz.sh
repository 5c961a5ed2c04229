#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (a build of their own) and runs each
# for an equal share of a time budget, starting from seed corpora generated
# from small shows and the kept hostile inputs. Any finding fails the run; its
# input is copied to tests/fuzz_regressions/ so that tests_core replays it.
#
#   scripts/fuzz.sh [SECONDS]     total budget, default 150 (CI), shared equally
#                                 by the targets, which run as many at a time as
#                                 there are cores
#   scripts/fuzz.sh 3600          an hour, for a longer hunt
#
# The working corpora stay in the build folder between runs and keep growing.
set -euo pipefail
cd "$(dirname "$0")/.."

budget=${1:-150}
build=${TAVRIN_FUZZ_BUILD:-build/fuzz}
regressions=tests/fuzz_regressions

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAVRIN_FUZZ=ON -DTAVRIN_BUILD_TESTS=OFF >/dev/null
targets=(fuzz_load_walk fuzz_excerpt fuzz_ola_import fuzz_fseq_import fuzz_time_parser)
cmake --build "$build" -j"$(nproc)" --target make_fuzz_seeds "${targets[@]}" >/dev/null

seeds=$build/seeds
rm -rf "$seeds"
"$build/make_fuzz_seeds" "$seeds" >/dev/null
mkdir -p "$seeds/fuzz_time_parser"
for text in 0 65300 4294967295 4294967296 0h01:05.3 1:05.3 65.3 65.325 1193h02:47.2 1:60 \
    -5 1.1 4.512 2047 800x600; do
    printf '%s' "$text" >"$seeds/fuzz_time_parser/$(printf '%s' "$text" | sha1sum | cut -c1-12)"
done
for kept in "$regressions"/*; do
    name=$(basename "$kept")
    case $name in
        *.md) ;;
        fuzz_excerpt-*) cp "$kept" "$seeds/fuzz_excerpt/" ;;
        fuzz_time_parser-*) cp "$kept" "$seeds/fuzz_time_parser/" ;;
        fuzz_ola_import-*) cp "$kept" "$seeds/fuzz_ola_import/" ;;
        fuzz_fseq_import-*) cp "$kept" "$seeds/fuzz_fseq_import/" ;;
        *) cp "$kept" "$seeds/fuzz_load_walk/" ;;
    esac
done

# The targets write their inputs and excerpts here, on a memory file system
# where there is one.
scratch_base=/dev/shm
[ -w "$scratch_base" ] || scratch_base=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$scratch_base/tavrin-fuzz-XXXXXX")
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$scratch"' EXIT

per_target=$((budget / ${#targets[@]}))
[ "$per_target" -ge 1 ] || per_target=1

# One target's run: one process, one job. As many run side by side as the
# machine has cores, each for its own share of the budget.
run_target() {
    local target=$1 corpus=$build/corpus/$1 artifacts=$build/artifacts/$1 status=0
    rm -rf "$artifacts"
    mkdir -p "$corpus" "$artifacts"
    # A folder of its own: targets running side by side write no file of
    # another's.
    TAVRIN_FUZZ_SCRATCH=$scratch/$target \
        ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build/$target" -max_total_time="$per_target" -print_final_stats=1 -max_len=8192 \
        -timeout=20 -rss_limit_mb=2048 -artifact_prefix="$artifacts/" "$corpus" \
        "$seeds/$target" >"$build/$target.log" 2>&1 || status=$?
    echo "$status" >"$build/$target.status"
}
lanes=$(nproc)
for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$lanes" ]; do
        wait -n || true
    done
    run_target "$target" &
done
wait

findings=0
summary=()
for target in "${targets[@]}"; do
    artifacts=$build/artifacts/$target
    log=$build/$target.log
    status=$(cat "$build/$target.status")
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    summary+=("$target: ${runs:-?} executions in ${per_target}s, exit $status")
    kept=0
    for input in "$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/timeout-* \
        "$artifacts"/oom-*; do
        [ -e "$input" ] || continue
        kind=$(basename "$input" | cut -d- -f1)
        copy=$regressions/$target-$kind-$(sha1sum "$input" | cut -c1-12)
        cp "$input" "$copy"
        echo "FINDING in $target: kept as $copy" >&2
        kept=$((kept + 1))
    done
    if [ "$status" -ne 0 ] || [ "$kept" -ne 0 ]; then
        findings=$((findings + 1))
        grep -E -A40 '==ERROR|\*\*\* .*invariant violated|runtime error' "$log" | head -60 >&2 || true
    fi
done

printf '%s\n' "${summary[@]}"
if [ "$findings" -ne 0 ]; then
    echo "fuzzing found $findings failing target(s); inputs are in $regressions/" >&2
    exit 1
fi
