#!/usr/bin/env bash
# Installs what is missing, builds Quorvin and starts it; arguments go to the application.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
# The same configuration as tools/run-tests.sh's plain pass, in the same folder.
cmake -S . -B build -G Ninja
cmake --build build --parallel "$(nproc)" --target quorvin
exec build/src/quorvin "$@"
