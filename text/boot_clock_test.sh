#!/usr/bin/env bash
# Runs the clock tests of TEXT_TESTS in a time namespace whose boot clock is 100,000 s ahead of its
# monotonic clock, so that a clock read from CLOCK_MONOTONIC instead of CLOCK_BOOTTIME fails them.
# Usage: boot_clock_test.sh TEXT_TESTS; exits 77 (skipped) where no time namespace can be made.
set -euo pipefail
clocks_apart=(--boottime 100000 --monotonic 0)
for namespace in "unshare -T" "unshare -rT"; do
  read -ra command <<<"$namespace"
  if "${command[@]}" "${clocks_apart[@]}" true 2>/dev/null; then
    exec "${command[@]}" "${clocks_apart[@]}" env TESSIVANE_EXPECT_CLOCKS_APART=1 "$1" \
      --gtest_filter='RandomSourceTest.Clock*:RandomSourceTest.*BootClock*:RandomSourceTest.BootAndMonotonic*'
  fi
done
echo "SKIP: no time namespace can be made here (unshare -T and unshare -rT refused)"
exit 77
