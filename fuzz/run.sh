#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS (default 10),
# all at once, each from its committed seeds. Fails when any target finds a
# crash, a sanitizer report, a leak, a timeout or a broken property; the
# input that did it is left in build-fuzz/runs/<target>/artifacts/.
#
#   fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
root=$PWD
build=$root/build-fuzz
# A smaller quarantine than AddressSanitizer's 256 MB keeps the parallel
# targets well within a CI machine's memory.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64}

cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

targets=()
for exe in "$build"/fuzz_*; do
  [ -x "$exe" ] && targets+=("$(basename "$exe" | sed 's/^fuzz_//')")
done

# Every input that once failed must keep passing: replay them first.
for t in "${targets[@]}"; do
  if compgen -G "fuzz/regressions/$t/*" >/dev/null; then
    "$build/fuzz_$t" "$root"/fuzz/regressions/"$t"/* >"$build/regressions-$t.log" 2>&1 ||
      { cat "$build/regressions-$t.log"; echo "fuzz: $t fails a regression input" >&2; exit 1; }
  fi
done

run_target() {  # target
  local t=$1 dir="$build/runs/$1"
  rm -rf "$dir"; mkdir -p "$dir/corpus" "$dir/artifacts" "$dir/site"
  # The template target also starts from the site's own templates, as they are now.
  if [ "$t" = template ]; then cp "$root"/site/o_*.html "$dir/site/"; fi
  # New inputs go to the run's own corpus; the committed seeds stay as they are.
  "$build/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/" \
    "$dir/corpus" "$root/fuzz/corpus/$t" "$dir/site" >"$dir/log" 2>&1
}

pids=()
for t in "${targets[@]}"; do
  run_target "$t" & pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]} log="$build/runs/${targets[$i]}/log"
  status=0; wait "${pids[$i]}" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$status" -eq 0 ]; then
    echo "fuzz: $t: ${runs:-?} executions in ${seconds}s, no fault"
  else
    failed=1
    echo "fuzz: $t FAILED (status $status) after ${runs:-?} executions; log $log:" >&2
    grep -E -A40 'ERROR|runtime error|property failed|deadly signal' "$log" | head -60 >&2 || tail -40 "$log" >&2
    ls "$build/runs/$t/artifacts/" >&2
  fi
done
exit "$failed"
