#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds everything with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs every test, runs
# the tests of work handed between threads under ThreadSanitizer, then builds
# both deliverables (standalone and VST3) in Release with the project's own
# files held to -Werror and runs the allocation test there (its malloc
# counter is compiled out under the sanitizers). Each build folder compiles
# JUCE's modules once; the builds are parallel.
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

echo "== thread sanitizer build and hand-over tests"
# The tests that hand work between real threads: the host's state thread,
# the service thread, the sequencer's and voice engine's mailboxes, the
# pattern link's thread and the wavetable cache.
handover='^(engine\.(ProcessorStateThread|ProcessorServiceThread|ProcessorLifecycle|ProcessorSampleHandOver|ProcessorPatternLink|PatternLinkTest)\.'
handover+='|engine\.StepSequencer\.(HandOverHoldsUpWithRealAudioAndServiceThreads|CopiesWaitForRecycleSlotsInsteadOfBeingFreedOnTheAudioThread)$'
handover+='|engine\.VoiceEngine\.MachineChangesWhileRenderingLeakNothing$'
handover+='|engine\.ProcessorState\.UnreadableBlocksChangeNothingAndTheServiceThreadRunsAgain$'
handover+='|machines\.WavetableCache\.VoicesOfOneSampleShareOneTableSet$)'
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELDO_SANITIZE_THREAD=ON -DVELDO_BUILD_PLUGIN=OFF -DVELDO_BUILD_BENCH=OFF
cmake --build build/tsan -j "$jobs" --target veldo_tests_engine veldo_tests_machines
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" xvfb-run -a -s "-screen 0 1600x1200x24" \
    ctest --test-dir build/tsan --output-on-failure --no-tests=error -j "$jobs" -R "$handover"

echo "== release deliverables (-Werror) and the allocation test"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELDO_BUILD_TESTS=ON -DVELDO_BUILD_BENCH=ON -DVELDO_WERROR=ON
cmake --build build/release -j "$jobs" --target veldo_core_Standalone veldo_core_VST3 veldo_bench veldo_make_factory veldo_factory_content veldo_tests_engine
xvfb-run -a -s "-screen 0 1600x1200x24" \
    ctest --test-dir build/release --output-on-failure --no-tests=error -R '^engine\.ProcessorAllocation\.'

echo "== done in $(( $(date +%s) - start )) s"
