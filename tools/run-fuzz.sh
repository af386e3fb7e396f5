#!/usr/bin/env bash
# Builds the fuzz targets with clang, the project-file reader's and the JPEG decoder's, and runs
# them side by side for half of SECONDS (60 by default) each, from seeds their programs make (the
# real writer's projects; photos and the hostile files of the decoder's tests). Fails on any
# crash, leak, hang or input that takes more memory than the limit.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build_dir=build-fuzz

bash tools/install-deps.sh
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S fuzz -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-16 "${launcher[@]}"
cmake --build "$build_dir" --parallel "$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QUORVIN_TESTING=true
export QT_QPA_PLATFORM=offscreen
half=$(( (seconds + 1) / 2 ))

# -timeout: one input taking longer counts as a hang; -rss_limit_mb and -malloc_limit_mb: the
# memory an input may take (archives inflate to at most 64 MB; the decoder keeps to its own
# limit of 1 GB, which no input of 256 KB comes near).
run_target() {
    local target=$1 max_len=$2
    local corpus="$build_dir/corpus_$target"
    rm -rf "$corpus"
    mkdir -p "$corpus"
    QUORVIN_FUZZ_WRITE_SEEDS="$corpus" "$build_dir/$target"
    "$build_dir/$target" -max_total_time="$half" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1536 \
        -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$build_dir/$target-" "$corpus"
}

# Side by side: each fuzzer holds one core, so both have their time in half the wall time on two.
run_target fuzz_project_reader 65536 > "$build_dir/fuzz_project_reader.log" 2>&1 &
reader=$!
run_target fuzz_jpeg_decoder 262144 > "$build_dir/fuzz_jpeg_decoder.log" 2>&1 &
decoder=$!
status=0
wait "$reader" || status=1
wait "$decoder" || status=1
cat "$build_dir/fuzz_project_reader.log" "$build_dir/fuzz_jpeg_decoder.log"
exit "$status"
