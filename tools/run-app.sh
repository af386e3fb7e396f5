#!/usr/bin/env bash
# Installs what is missing, builds Quorvin and starts it; arguments go to the application.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)" --target quorvin
exec build/src/quorvin "$@"
