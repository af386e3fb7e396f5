#!/usr/bin/env bash
# Times `.ci/run` as a fresh two-core CI machine would see it: a clean clone of HEAD, only
# cores 0 and 1, no warm compiler cache. Prints the time of every step of both passes.
# Usage: tools/ci-time.sh [cores]   (default "0,1"; the build's job count follows nproc)
set -euo pipefail
cd "$(dirname "$0")/.."

cores=${1:-0,1}
clone=$(mktemp -d /tmp/quorvin-ci-time.XXXXXX)
log=$clone.log
trap 'rm -rf "$clone"' EXIT

git clone --quiet --no-hardlinks "$PWD" "$clone"
git -C "$clone" log -1 --format='commit %h %s'
echo "cœurs : $cores (nproc = $(taskset -c "$cores" nproc))"
# The machine's load says how far the figures are from a quiet two-core machine's.
echo "charge au départ : $(cut -d' ' -f1-3 /proc/loadavg)"

start=$SECONDS
status=0
# A session of its own: where the scheduler shares the processor between sessions, the run
# neither takes from nor gives to whatever else the caller's session runs.
CCACHE_DISABLE=1 setsid --wait taskset -c "$cores" bash "$clone/.ci/run" >"$log" 2>&1 </dev/null || status=$?
total=$((SECONDS - start))

grep '^temps ' "$log" || true
echo "temps total: $total s ($((total / 60)) min $((total % 60)) s)"
echo "charge à la fin : $(cut -d' ' -f1-3 /proc/loadavg)"
echo "avertissements du compilateur : $(grep -c 'warning:' "$log" || true)"

# Where each build's time went (summed over both cores), from ninja's own log.
for dir in build build-sanitize; do
    [ -f "$clone/$dir/.ninja_log" ] || continue
    # A step with several outputs has one line per output: count each step once.
    awk -v pass="$dir" 'NR > 1 && !seen[$1 " " $2 " " $5]++ {
            t = ($2 - $1) / 1000
            kind = "autre"
            if ($4 ~ /\.gch$/) kind = "en-têtes précompilés"
            else if ($4 ~ /_autogen\/timestamp$/ || $4 ~ /mocs_compilation\.cpp$/ || $4 ~ /\.moc$/) kind = "moc"
            else if ($4 ~ /\.o$/) kind = "compilation"
            else if ($4 ~ /\.a$/ || $4 !~ /\./) kind = "édition de liens"
            sum[kind] += t
        }
        END { for (k in sum) printf "  %s %s : %.0f s\n", pass, k, sum[k] }' "$clone/$dir/.ninja_log" | sort
done
# The longest tests of each pass, which decide whether the two cores stay busy to the end: a
# test much longer than the others belongs among the COSTs of tests/CMakeLists.txt.
echo "tests les plus longs :"
awk '/^temps plain tests:/ { pass = "sanitize" }
    / Test +#[0-9]+: / && / sec$/ {
        name = $0; sub(/^.* Test +#[0-9]+: /, "", name); sub(/ .*$/, "", name)
        print (pass == "" ? "plain" : pass), $(NF - 1), name
    }' "$log" | sort -k1,1 -k2,2nr | awk '++shown[$1] <= 12 { printf "  %s %s : %.0f s\n", $1, $3, $2 }'
if [ "$status" -ne 0 ]; then
    echo "échec de .ci/run (code $status) ; journal : $log" >&2
    tail -n 40 "$log" >&2
    exit "$status"
fi
rm -f "$log"
