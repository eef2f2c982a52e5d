#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang and libFuzzer in the checking configuration that
# test.sh builds (build-check, or $VORNA_CHECK_BUILD_DIR: the same objects serve both), writes their seed
# corpora with the engine's own writers (fuzz_seeds), runs every target once over its
# corpus (the seeds and the inputs kept under tests/fuzz/corpus/<target>), then fuzzes each target for
# $VORNA_FUZZ_SECONDS seconds. Targets run side by side, one per core. By default each target fuzzes for
# 20 seconds on a machine of eight cores or more, and on a smaller one for a share of that which keeps
# the pass's length that of eight cores (5 seconds each on two cores): a small machine fuzzes less.
#
# A finding fails the script. The input that made it is written to <build folder>/fuzz-findings/<target>/;
# reproduce it with `<build folder>/fuzz_<target> <file>`, and once the fault is fixed, copy the file into
# tests/fuzz/corpus/<target>/ (named after what it shows) so that every later run checks it again.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
VORNA_BUILD_DIR="$VORNA_CHECK_BUILD_DIR"
cores="$(nproc)"
seconds="${VORNA_FUZZ_SECONDS:-$((cores >= 8 ? 20 : (20 * cores + 7) / 8))}"

vorna_install_packages
vorna_check_build fuzz_targets

seeds="$VORNA_BUILD_DIR/fuzz-seeds"
rm -rf "$seeds"
"$VORNA_BUILD_DIR/fuzz_seeds" "$seeds"

vorna_sanitizer_environment

# Runs one target over its corpus, then fuzzes it; its log is fuzz-<target>.log, and fuzz-<target>.failed
# marks a finding. Each target is one single-threaded process, so as many run at once as there are cores.
fuzz_target() {
  local target="$1"
  local program="$VORNA_BUILD_DIR/fuzz_$target"
  local corpus=("$seeds/$target")
  if [ -d "$VORNA_ROOT/tests/fuzz/corpus/$target" ]; then corpus+=("$VORNA_ROOT/tests/fuzz/corpus/$target"); fi
  # New inputs go to the first folder, which is the build folder's own.
  local work="$VORNA_BUILD_DIR/fuzz-work/$target"
  local findings="$VORNA_BUILD_DIR/fuzz-findings/$target"
  local log="$VORNA_BUILD_DIR/fuzz-$target.log"
  rm -f "$VORNA_BUILD_DIR/fuzz-$target.failed"
  mkdir -p "$work" "$findings"
  echo "fuzz_$target: the corpus of $(find "${corpus[@]}" -type f | wc -l) inputs, then ${seconds}s of fuzzing" > "$log"
  local options=(-artifact_prefix="$findings/" -timeout=30)
  if ! { "$program" "${options[@]}" -runs=0 "${corpus[@]}" &&
         "$program" "${options[@]}" -max_total_time="$seconds" "$work" "${corpus[@]}"; } >> "$log" 2>&1; then
    touch "$VORNA_BUILD_DIR/fuzz-$target.failed"
  fi
}

mapfile -t targets < "$VORNA_BUILD_DIR/fuzz-targets.txt"
jobs_at_once="$(nproc)"
for target in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs_at_once)); do wait -n || true; done
  fuzz_target "$target" &
done
wait

failed=()
for target in "${targets[@]}"; do
  log="$VORNA_BUILD_DIR/fuzz-$target.log"
  head -n 1 "$log"
  if [ -e "$VORNA_BUILD_DIR/fuzz-$target.failed" ]; then
    echo "fuzz_$target FAILED (inputs in $VORNA_BUILD_DIR/fuzz-findings/$target):"
    tail -n 60 "$log"
    failed+=("$target")
  else
    grep -E '^(Done|#[0-9]+ +DONE)' "$log" | tail -1 || true
  fi
done
echo "fuzz: $((${#targets[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
((${#failed[@]} == 0))
