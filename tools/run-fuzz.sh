#!/usr/bin/env bash
# Builds the project-file reader's fuzz target with clang and runs it for SECONDS (60 by
# default) from seeds made by the real writer. Fails on any crash, leak or hang.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build_dir=build-fuzz

bash tools/install-deps.sh
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S fuzz -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-16 "${launcher[@]}"
cmake --build "$build_dir" --parallel "$(nproc)"

corpus="$build_dir/corpus"
rm -rf "$corpus"
mkdir -p "$corpus"
QUORVIN_FUZZ_WRITE_SEEDS="$corpus" "$build_dir/fuzz_project_reader"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QUORVIN_TESTING=true
# -timeout: one input taking longer counts as a hang; archives inflate to at most 64 MB.
"$build_dir/fuzz_project_reader" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$build_dir/" "$corpus"
