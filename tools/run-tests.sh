#!/usr/bin/env bash
# Installs what is needed, builds the installer with its tests and runs every test; then runs
# the whole suite again under AddressSanitizer + UndefinedBehaviorSanitizer, the download,
# flow, fault and analytics tests under ThreadSanitizer, and the configuration fuzzer for a
# bounded time.
# Any failed test and any sanitizer or fuzzer report fails the script.
#
# Environment: BUILD_DIR     plain build folder (default: build); the sanitizer builds go
#                            next to it: <BUILD_DIR>-asan, -tsan, -fuzz (or ASAN_BUILD_DIR,
#                            TSAN_BUILD_DIR, FUZZ_BUILD_DIR)
#              SANITIZERS=0  only the plain build and suite
#              FUZZ_SECONDS  length of the fuzzing run (default: 60)
#              JOBS          parallel build jobs and tests (default: nproc)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}
fuzz_seconds=${FUZZ_SECONDS:-60}
tsan_tests='marai2|flow|fault|analytics'
supp=$root/tests/sanitizers
started=$(date +%s)

# clang and its runtimes build the fuzzer; gcc brings the ASan, UBSan and TSan runtimes.
tools/install-deps.sh clang libclang-rt-14-dev

elapsed() { echo "$(( $(date +%s) - started )) s"; }

# The test build trusts the test CA (system store plus the test CA) in the download engine and
# in Qt; certificate checks stay on.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DINSTALLER_EXTRA_CA_FILE="$build/testca/ca-bundle.pem"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
echo "== plain suite passed ($(elapsed))"

if [ "${SANITIZERS:-1}" = 0 ]; then
    exit 0
fi

asan=${ASAN_BUILD_DIR:-$build-asan}
tsan=${TSAN_BUILD_DIR:-$build-tsan}
fuzz=${FUZZ_BUILD_DIR:-$build-fuzz}
logs=$build-sanitizer-logs
rm -rf "$logs"
mkdir -p "$logs"/asan "$logs"/tsan "$logs"/fuzz
sanflags="-O1 -g -fno-omit-frame-pointer"

# The picture painter runs during the build and is sanitized too: Qt's own leaks and the races
# of its (uninstrumented) thread pool are not ours, so its reports are off for the build.
configure_and_build() { # dir, targets ("" for all), compiler, cmake arguments...
    local dir=$1 targets=$2 cxx
    cxx=$(command -v "$3")
    shift 3
    # A cache made with another compiler would be wiped by CMake together with the settings
    # given here; start such a folder afresh.
    if [ -f "$dir/CMakeCache.txt" ] \
        && ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$cxx" "$dir/CMakeCache.txt"; then
        rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
    fi
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$cxx" \
        -DINSTALLER_EXTRA_CA_FILE="$dir/testca/ca-bundle.pem" "$@" >"$dir.configure.log" 2>&1 \
        || { cat "$dir.configure.log"; return 1; }
    # shellcheck disable=SC2086
    ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS=report_bugs=0 \
        cmake --build "$dir" -j "$jobs" ${targets:+--target $targets} >"$dir.build.log" 2>&1 \
        || { tail -50 "$dir.build.log"; return 1; }
}

tsan_targets=$(cd tests && ls tst_*.cpp | sed 's/\.cpp$//' | grep -E "$tsan_tests" | tr '\n' ' ')

# The three builds at once: their work adds up the same, and one waits less on the others' links.
configure_and_build "$asan" "" g++ \
    -DCMAKE_CXX_FLAGS="$sanflags -fsanitize=address,undefined -fno-sanitize-recover=undefined" &
asan_build=$!
configure_and_build "$tsan" "$tsan_targets" g++ \
    -DCMAKE_CXX_FLAGS="$sanflags -fsanitize=thread" &
tsan_build=$!
configure_and_build "$fuzz" fuzz_config clang++ -DINSTALLER_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="$sanflags -fsanitize=fuzzer-no-link,address,undefined" &
fuzz_build=$!
build_failed=0
for pid in $asan_build $tsan_build $fuzz_build; do
    wait "$pid" || build_failed=1
done
[ "$build_failed" = 0 ] || { echo "== a sanitizer build failed"; exit 1; }
echo "== sanitizer builds done ($(elapsed))"

# Reports go to files (child processes write theirs there too) and are counted at the end.
# Qt is built without frame pointers: leak stacks need the slow unwinder to reach the frames
# that the suppressions name.
run_asan() {
    ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0:log_path=$logs/asan/asan" \
    LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$logs/asan/ubsan" \
        ctest --test-dir "$asan" --output-on-failure -j "$jobs" >"$logs/asan.log" 2>&1
}
run_tsan() {
    TSAN_OPTIONS="suppressions=$supp/tsan.supp:log_path=$logs/tsan/tsan:second_deadlock_stack=1" \
        ctest --test-dir "$tsan" --output-on-failure -j "$jobs" -R "$tsan_tests" \
        >"$logs/tsan.log" 2>&1
}
# Fuzzing first without leak checks (the slow unwinder they need costs 14 times the speed),
# then every unit of the grown corpus once more with them.
run_fuzz() {
    local work=$fuzz/corpus-work
    rm -rf "$work" "$fuzz/artifacts"
    mkdir -p "$work" "$fuzz/artifacts"
    ASAN_OPTIONS="detect_leaks=0" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "$fuzz/tests/fuzz/fuzz_config" -max_total_time="$fuzz_seconds" -max_len=16384 \
        -timeout=10 -dict="$root/tests/fuzz/config.dict" -print_final_stats=1 \
        -artifact_prefix="$fuzz/artifacts/" "$work" "$root/tests/fuzz/corpus" \
        >"$logs/fuzz.log" 2>&1 || return 1
    local units
    units=$(find "$work" "$root/tests/fuzz/corpus" -type f)
    # shellcheck disable=SC2086
    ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0" \
    LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0" \
        "$fuzz/tests/fuzz/fuzz_config" -timeout=10 -artifact_prefix="$fuzz/artifacts/" \
        $units >"$logs/fuzz-replay.log" 2>&1
}

# The sanitizer suites wait on timers and the loopback servers more than they compute, so they
# share the machine; the fuzzer takes a core of its own, so on a small machine it goes last.
status=0
run_asan & asan_run=$!
run_tsan & tsan_run=$!
if [ "$jobs" -ge 4 ]; then
    run_fuzz & fuzz_run=$!
    wait "$fuzz_run" || { echo "== fuzzer failed"; status=1; }
fi
wait "$asan_run" || { echo "== AddressSanitizer + UBSan suite failed"; status=1; }
wait "$tsan_run" || { echo "== ThreadSanitizer suite failed"; status=1; }
if [ "$jobs" -lt 4 ]; then
    run_fuzz || { echo "== fuzzer failed"; status=1; }
fi

echo
ctest_lines='tests passed|tests failed out of|Total Test time|\*\*\*Failed|Timeout'
echo "== AddressSanitizer + UndefinedBehaviorSanitizer (whole suite)"
grep -E "$ctest_lines" "$logs/asan.log" || true
echo "== ThreadSanitizer (ctest -R '$tsan_tests')"
grep -E "$ctest_lines" "$logs/tsan.log" || true
# What a failed case said, so a run seen only through this output still names it.
for log in "$logs/asan.log" "$logs/tsan.log"; do
    if grep -q -E 'FAIL!' "$log"; then
        echo "-- failed cases in $log"
        grep -E -A4 'FAIL!' "$log" | head -80
    fi
done
echo "== Fuzzer (fuzz_config, ${fuzz_seconds} s)"
grep -E '^#[0-9]+[[:space:]]+DONE|^Done [0-9]+ runs|stat::' "$logs/fuzz.log" || true
grown=$( (find "$fuzz/corpus-work" -type f 2>/dev/null || true) | wc -l)
echo "corpus: $grown new units + $(find "$root/tests/fuzz/corpus" -type f | wc -l) seeds"

# Every report, from the tests and from the programs they started.
reports=$(find "$logs/asan" "$logs/tsan" -type f | sort)
marks='runtime error:|ERROR: (AddressSanitizer|LeakSanitizer)|WARNING: ThreadSanitizer'
inline=$(grep -l -E "$marks" "$logs/asan.log" "$logs/tsan.log" "$logs/fuzz-replay.log" \
    2>/dev/null || true)
artifacts=$(find "$fuzz/artifacts" -type f 2>/dev/null || true)
count=$(printf '%s\n' $reports $inline $artifacts | grep -c . || true)
echo "== sanitizer and fuzzer reports: $count"
for f in $reports $inline; do
    echo "-- $f"
    grep -E 'SUMMARY|runtime error:|ERROR:|WARNING:' "$f" | head -20
done
for f in $artifacts; do
    echo "-- fuzzer artifact $f"
done
[ "$count" = 0 ] || status=1
[ "$status" = 0 ] || { echo "== FAILED ($(elapsed)); logs in $logs"; exit 1; }
echo "== all clean ($(elapsed))"
