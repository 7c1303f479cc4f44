#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 60) on its corpus.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]
# Installs nothing (it runs as a test): without clang it says so and exits 77, skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_shuffle fuzz_split fuzz_replace fuzz_layout fuzz_article
  fuzz_article_body)
if ! command -v clang++ >/dev/null; then
  echo "SKIP: clang++ is missing (scripts/install-deps.sh test installs it)"
  exit 77
fi
main_build=${BUILD_DIR:-build}
build_dir=$main_build/fuzz-clang
CXX=clang++ cmake -S fuzz -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target "${targets[@]}" >/dev/null

for target in "${targets[@]}"; do
  name=${target#fuzz_}
  corpus="$build_dir/corpus/$name"
  mkdir -p "$corpus"
  cp -n fuzz/corpus/"$name"/* "$corpus"/
  if [ "$name" = shuffle ] && [ -f "$main_build/sample.html" ]; then
    # The built-in sample as the build wrote it, clock 1000 first.
    { printf '\xe8\x03\x00\x00'; cat "$main_build/sample.html"; } >"$corpus/sample"
  fi
  echo "== $target: ${seconds}s"
  # Crash, leak and timeout inputs go beside the build, not into the folder the script runs in.
  artifacts="$build_dir/artifacts/$name/"
  mkdir -p "$artifacts"
  status=0
  "$build_dir/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$corpus" >"$build_dir/$target.log" 2>&1 || status=$?
  grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss|Done |==[0-9]+==ERROR|property broken|SUMMARY|INFO: Seed|artifact_prefix=|Test unit written)|cov:' \
    "$build_dir/$target.log" | tail -n 8 || true
  [ "$status" -eq 0 ] || { echo "$target found a failure (log: $build_dir/$target.log)" >&2; exit 1; }
done
