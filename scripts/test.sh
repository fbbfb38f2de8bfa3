#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds everything with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test, then
# builds both deliverables (standalone and VST3) in Release.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="$(nproc)"
start=$(date +%s)

./scripts/setup.sh

echo "== format check"
git ls-files -- '*.h' '*.cpp' | xargs clang-format --dry-run --Werror

echo "== sanitizer build and tests"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELDO_SANITIZE=ON -DVELDO_BUILD_PLUGIN=ON -DVELDO_BUILD_BENCH=OFF
cmake --build build/asan -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
xvfb-run -a -s "-screen 0 1600x1200x24" \
    ctest --test-dir build/asan --output-on-failure --no-tests=error -j "$jobs"

echo "== release deliverables"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELDO_BUILD_TESTS=OFF -DVELDO_BUILD_BENCH=ON
cmake --build build/release -j "$jobs" --target veldo_core_Standalone veldo_core_VST3 all

echo "== done in $(( $(date +%s) - start )) s"
