#!/usr/bin/env bash
# Installs what is missing, builds the standalone program in Release and starts it.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

./scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELDO_BUILD_TESTS=OFF -DVELDO_BUILD_BENCH=OFF
cmake --build build/release -j "$(nproc)" --target veldo_core_Standalone veldo_core_VST3
cmake --build build/release --target veldo_factory_content

# The kits the build made, unless the caller names another factory folder.
export VELDO_FACTORY_DIR="${VELDO_FACTORY_DIR:-$root/build/release/factory/Factory Presets}"
exec build/release/veldo_core_artefacts/Release/Standalone/VELDO "$@"
