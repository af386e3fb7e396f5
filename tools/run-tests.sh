#!/usr/bin/env bash
# Installs what is missing, builds Quorvin and runs every test.
# With --sanitize the build and the tests use AddressSanitizer and UndefinedBehaviorSanitizer.
# Each step prints its duration ("temps <pass> <step>: N s") so the CI budget can be watched.
set -euo pipefail
cd "$(dirname "$0")/.."

pass=plain
build_dir=build
# The build's defaults (CMakeLists.txt), the same as tools/run-app.sh's: files in batches, line
# tables only, the tests' own code unoptimised (the code under test keeps the build's level).
cmake_args=()
if [ "${1:-}" = "--sanitize" ]; then
    pass=sanitize
    build_dir=build-sanitize
    # clang builds the sanitized tests in a little over half the time g++ takes; the plain pass
    # keeps g++, the project's compiler, so both compilers check the code.
    cmake_args=(-DCMAKE_BUILD_TYPE=Debug -DQUORVIN_SANITIZE=ON -DQUORVIN_BENCHMARKS=OFF -DCMAKE_CXX_COMPILER=clang++-16)
fi

step() {
    local name=$1
    shift
    local start=$SECONDS
    "$@"
    echo "temps $pass $name: $((SECONDS - start)) s"
}

step install bash tools/install-deps.sh
jobs=$(nproc)
step configure cmake -S . -B "$build_dir" -G Ninja "${cmake_args[@]}"
step build cmake --build "$build_dir" --parallel "$jobs"
# Five frames of each allocation's stack are kept, not thirty: the checks are the same, the tests
# run an eighth faster; a report's access stack stays whole (raise it to read a report more fully).
# Leaks are looked for at every test's end; the suppressions name only what Qt, fontconfig and the
# graphics stack keep for the life of a process (tools/lsan.supp), never our own code.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:malloc_context_size=5
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0
# The suppressions name functions: the reports must be symbolized. The sanitizer's own search
# refuses Debian's versioned symlink, so it is given the file itself.
if symbolizer=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer); then
    export ASAN_SYMBOLIZER_PATH=$(readlink -f "$symbolizer")
fi
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# One test more than cores: several tests spend their time waiting (the crash-recovery run waits
# for a real autosave tick).
step tests ctest --test-dir "$build_dir" --output-on-failure --parallel "$((jobs + 1))" --timeout 300
