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

start=$SECONDS
status=0
CCACHE_DISABLE=1 taskset -c "$cores" bash "$clone/.ci/run" >"$log" 2>&1 || status=$?
total=$((SECONDS - start))

grep '^temps ' "$log" || true
echo "temps total: $total s ($((total / 60)) min $((total % 60)) s)"
echo "avertissements du compilateur : $(grep -c 'warning:' "$log" || true)"

# Where each build's time went (summed over both cores), from ninja's own log.
for dir in build build-sanitize; do
    [ -f "$clone/$dir/.ninja_log" ] || continue
    # A step with several outputs has one line per output: count each step once.
    awk -v pass="$dir" 'NR > 1 && !seen[$1 " " $2 " " $5]++ {
            t = ($2 - $1) / 1000
            kind = "autre"
            if ($4 ~ /\.gch$/) kind = "en-têtes précompilés"
            else if ($4 ~ /_autogen\/timestamp$/ || $4 ~ /mocs_compilation\.cpp$/) kind = "moc"
            else if ($4 ~ /\.o$/) kind = "compilation"
            else if ($4 ~ /\.a$/ || $4 !~ /\./) kind = "édition de liens"
            sum[kind] += t
        }
        END { for (k in sum) printf "  %s %s : %.0f s\n", pass, k, sum[k] }' "$clone/$dir/.ninja_log" | sort
done
if [ "$status" -ne 0 ]; then
    echo "échec de .ci/run (code $status) ; journal : $log" >&2
    tail -n 40 "$log" >&2
    exit "$status"
fi
rm -f "$log"
