# shellcheck shell=bash
# The private apt configuration through which the Windows dependencies' sources come (scripts/windows/deps.sh,
# scripts/windows/bench-deps.sh): a deb-src list and package lists in a folder of the cache, so the system's
# apt configuration is never touched. Sourced, with $cache set; the caller holds the cache's lock.

apt_dir="${cache:?}/apt"
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
# As root, apt hands downloads to its sandbox user, who cannot write into a folder of ours.
if [ "$(id -u)" -eq 0 ]; then apt_opts+=(-o APT::Sandbox::User=root); fi

# The deb-src entries for the system's own Debian release: every "deb" entry of /etc/apt/sources.list(.d)
# whose suite is this release (bookworm, bookworm-updates, bookworm-security...), in either list format, with
# its URI, components and keyring.
write_source_list() {
    local codename out="$apt_dir/sources.list.d/debian-src.sources"
    codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache"
    {
        shopt -s nullglob
        local f
        for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ -f "$f" ] || continue
            # deb [options] URI suite components...
            awk -v rel="$codename" '
                $1 == "deb" {
                    i = 2; opts = ""
                    if ($2 ~ /^\[/) { while ($i !~ /\]$/) { opts = opts " " $i; i++ } opts = opts " " $i; i++ }
                    gsub(/^ *\[ *| *\] *$/, "", opts)
                    uri = $i; suite = $(i + 1); comps = ""
                    for (j = i + 2; j <= NF && $j !~ /^#/; j++) comps = comps " " $j
                    if (suite !~ "^" rel "(-|$)") next
                    key = ""
                    n = split(opts, o, " ")
                    for (k = 1; k <= n; k++) if (o[k] ~ /^signed-by=/) { key = substr(o[k], 11) }
                    printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:%s\n", uri, suite, comps
                    if (key != "") printf "Signed-By: %s\n", key
                    printf "\n"
                }' "$f"
        done
        for f in /etc/apt/sources.list.d/*.sources; do
            # deb822 stanzas: keep those that carry "deb" for this release, as deb-src
            awk -v rel="$codename" '
                function flush() {
                    if (types ~ /(^| )deb( |$)/ && enabled !~ /^[Nn]o/ && uris != "") {
                        n = split(suites, s, " "); keep = ""
                        for (k = 1; k <= n; k++) if (s[k] ~ "^" rel "(-|$)") keep = keep " " s[k]
                        if (keep != "") {
                            printf "Types: deb-src\nURIs: %s\nSuites:%s\nComponents: %s\n", uris, keep, comps
                            if (key != "") printf "Signed-By: %s\n", key
                            printf "\n"
                        }
                    }
                    types = uris = suites = comps = key = enabled = ""
                }
                /^[ \t]*$/ { flush(); next }
                /^#/ { next }
                {
                    field = tolower($1); sub(/:$/, "", field); value = $0; sub(/^[^:]*:[ \t]*/, "", value)
                    if (field == "types") types = value
                    else if (field == "uris") uris = value
                    else if (field == "suites") suites = value
                    else if (field == "components") comps = value
                    else if (field == "signed-by") key = value
                    else if (field == "enabled") enabled = value
                }
                END { flush() }' "$f"
        done
    } > "$out.new"
    if [ ! -s "$out.new" ]; then
        say "no Debian '$codename' entry in /etc/apt/sources.list(.d) to take the deb-src URI from"
        exit 1
    fi
    mv "$out.new" "$out"
}

# The newest version of a source package that the private lists know.
source_version() {
    local best="" v
    for v in $(apt-cache "${apt_opts[@]}" showsrc --only-source "$1" 2>/dev/null | awk '/^Version:/ { print $2 }'); do
        if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best="$v"; fi
    done
    [ -n "$best" ] || { say "no source package '$1' in the deb-src lists"; exit 1; }
    echo "$best"
}

# Writes the deb-src list and fetches its package lists; lists fetched before serve when the archive cannot
# be reached.
update_source_lists() {
    write_source_list
    if ! apt-get "${apt_opts[@]}" update -qq >&2; then
        if ls "$apt_dir/lists/"*Sources* > /dev/null 2>&1; then
            say "apt-get update failed; using the source lists fetched before"
        else
            exit 1
        fi
    fi
}
