#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang and libFuzzer (build-fuzz, or $VORNA_FUZZ_BUILD_DIR),
# writes their seed corpora with the engine's own writers (fuzz_seeds), runs every target once over its
# corpus (the seeds and the inputs kept under tests/fuzz/corpus/<target>), then fuzzes each target for
# $VORNA_FUZZ_SECONDS seconds (default 20).
#
# A finding fails the script. The input that made it is written to <build folder>/fuzz-findings/<target>/;
# reproduce it with `<build folder>/fuzz_<target> <file>`, and once the fault is fixed, copy the file into
# tests/fuzz/corpus/<target>/ (named after what it shows) so that every later run checks it again.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
VORNA_BUILD_DIR="${VORNA_FUZZ_BUILD_DIR:-$VORNA_ROOT/build-fuzz}"
seconds="${VORNA_FUZZ_SECONDS:-20}"

vorna_install_packages
vorna_install_packages "${VORNA_FUZZ_PACKAGES[@]}"
vorna_build -DVORNA_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

seeds="$VORNA_BUILD_DIR/fuzz-seeds"
rm -rf "$seeds"
"$VORNA_BUILD_DIR/fuzz_seeds" "$seeds"

export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
failed=()
mapfile -t targets < "$VORNA_BUILD_DIR/fuzz-targets.txt"
for target in "${targets[@]}"; do
  program="$VORNA_BUILD_DIR/fuzz_$target"
  corpus=("$seeds/$target")
  if [ -d "$VORNA_ROOT/tests/fuzz/corpus/$target" ]; then corpus+=("$VORNA_ROOT/tests/fuzz/corpus/$target"); fi
  # New inputs go to the first folder, which is the build folder's own.
  work="$VORNA_BUILD_DIR/fuzz-work/$target"
  findings="$VORNA_BUILD_DIR/fuzz-findings/$target"
  log="$VORNA_BUILD_DIR/fuzz-$target.log"
  mkdir -p "$work" "$findings"
  echo "fuzz_$target: the corpus of $(find "${corpus[@]}" -type f | wc -l) inputs, then ${seconds}s of fuzzing"
  options=(-artifact_prefix="$findings/" -timeout=30)
  if "$program" "${options[@]}" -runs=0 "${corpus[@]}" > "$log" 2>&1 &&
     "$program" "${options[@]}" -max_total_time="$seconds" "$work" "${corpus[@]}" >> "$log" 2>&1; then
    grep -E '^(Done|#[0-9]+ +DONE)' "$log" | tail -1 || true
  else
    echo "fuzz_$target FAILED (inputs in $findings):"
    tail -n 60 "$log"
    failed+=("$target")
  fi
done
echo "fuzz: $((${#targets[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
((${#failed[@]} == 0))
