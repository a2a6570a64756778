#!/usr/bin/env bash
# Fuzzes the readers of untrusted files (host state, chain files, the link file) and the doors in front
# of them (the CLAP layer's state load, the renderer's --chain) with libFuzzer, all at once, each for the
# given number of seconds, starting from the seed corpora in tests/fuzz/corpus (a door starts from its
# reader's corpus). The targets live in the AddressSanitizer + UndefinedBehaviorSanitizer build of
# scripts/sanitize.sh (build/sanitize), which is configured and brought up to date first.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [targets: state chain link clap_state render_chain]
# New inputs the fuzzer finds go to build/sanitize/fuzz-corpus/<target>; a crash, hang or sanitizer report
# leaves its input in build/sanitize/fuzz-findings/ and fails the run. Long runs by hand: pass 3600.
# OSTREL_FUZZ_SEED fixes libFuzzer's random seed (CI fixes it, so that a run repeats); unset, every run
# takes a fresh one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(state chain link clap_state render_chain)

seeds_for() { # the seed corpus of a target
    case "$1" in
        clap_state) echo "$root/tests/fuzz/corpus/state" ;;
        render_chain) echo "$root/tests/fuzz/corpus/chain" ;;
        *) echo "$root/tests/fuzz/corpus/$1" ;;
    esac
}

bash "$root/scripts/sanitize.sh" build-asan
build="$root/build/sanitize"

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/scripts/sanitizers/ubsan.supp"
export ASAN_OPTIONS="detect_leaks=0:strict_string_checks=1"

seed=()
[ -z "${OSTREL_FUZZ_SEED:-}" ] || seed=(-seed="$OSTREL_FUZZ_SEED")

mkdir -p "$build/fuzz-findings"
pids=()
for target in "${targets[@]}"; do
    corpus="$build/fuzz-corpus/$target"
    mkdir -p "$corpus"
    "$build/fuzz/ostrel_fuzz_$target" "$corpus" "$(seeds_for "$target")" \
        -dict="$root/tests/fuzz/xml.dict" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=3072 \
        -max_len=65536 "${seed[@]}" -print_final_stats=1 -artifact_prefix="$build/fuzz-findings/$target-" \
        > "$build/fuzz-$target.log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    if wait "${pids[$i]}"; then
        status="ok"
    else
        status="FAILED"
        failed=1
    fi
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-${targets[$i]}.log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz ${targets[$i]}: $status, $runs runs in ${seconds} s (log: $build/fuzz-${targets[$i]}.log)"
    if [ "$status" = "FAILED" ]; then tail -40 "$build/fuzz-${targets[$i]}.log"; fi
done
exit $failed
