# shellcheck shell=bash disable=SC2154 # cache, prefix and manifest are the sourcing script's
# The prefix in the Windows deps cache that test-deps.sh and bench-deps.sh each build one library into, and
# reuse while their manifest holds. Sourced by them after they define `say`, with `cache` set;
# `prefix` and `manifest` are set before the last two calls:
#   lock_cache              takes the cache's lock (the one deps.sh takes, which clears unfinished prefixes)
#   reuse_cached_prefix     prints the prefix and ends the script when it is complete
#   build_cached_prefix NAME FUNCTION
#                           runs FUNCTION with a scratch folder as its argument and its output in a log (the
#                           end of which is shown if it fails), then marks the prefix complete and prints it
lock_cache() {
    mkdir -p "$cache"
    exec 9> "$cache/.lock"
    flock 9
}

reuse_cached_prefix() {
    if [ -f "$prefix/versions.txt" ]; then
        say "reusing $prefix"
        echo "$prefix"
        exit 0
    fi
}

build_cached_prefix() {
    local name="$1" build="$2" start
    start=$(date +%s)
    cached_prefix_work="$(mktemp -d)"
    trap 'rm -rf "$cached_prefix_work"' EXIT
    rm -rf "$prefix"
    say "building $name into $prefix"
    if ! "$build" "$cached_prefix_work" > "$cached_prefix_work/build.log" 2>&1; then
        say "$name failed; the end of its log:"
        tail -40 "$cached_prefix_work/build.log" >&2
        rm -rf "$prefix"
        exit 1
    fi
    printf '%s' "$manifest" > "$prefix/versions.txt"
    say "built in $(( $(date +%s) - start )) s"
    echo "$prefix"
}
