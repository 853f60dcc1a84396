#!/usr/bin/env bash
# Runs the view and end-to-end tests again and again with both cores kept busy
# (stress-ng), and says how many runs of each failed: a test that waits for events
# rather than for time passes every one. Usage: bench/flake.sh [RUNS, default 10] [build directory]
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-10}
build=$(realpath -m "${2:-$root/build}")
command -v stress-ng >/dev/null || { echo "flake: stress-ng is missing (scripts/setup.sh installs it)"; exit 2; }
[ -f "$build/CTestTestfile.cmake" ] || { echo "flake: no tests in $build: run ./test.sh first"; exit 2; }

pattern='_views$|_view$|_e2e$'
mapfile -t tests < <(cd "$build" && ctest -N -R "$pattern" | awk '/Test +#/ { print $3 }')
stress-ng --cpu 2 --timeout 0 --quiet &
stress=$!
trap 'kill "$stress" 2>/dev/null' EXIT

declare -A failed
for test in "${tests[@]}"; do failed[$test]=0; done
for ((run = 1; run <= runs; run++)); do
    for test in "${tests[@]}"; do
        if ! (cd "$build" && ctest -R "^${test}\$" --timeout 600 --output-on-failure >"$build/flake-$test.log" 2>&1); then
            failed[$test]=$((failed[$test] + 1))
            cp "$build/flake-$test.log" "$build/flake-$test-run$run.log"
        fi
    done
    echo "flake: run $run of $runs done"
done

total=0
printf '%-32s %s\n' "test (CPU loaded by stress-ng --cpu 2)" "failed runs"
for test in "${tests[@]}"; do
    printf '%-32s %d of %d\n' "$test" "${failed[$test]}" "$runs"
    total=$((total + failed[$test]))
done
echo "flake: $total failed runs in all; logs of failures in $build/flake-*-run*.log"
[ "$total" -eq 0 ]
