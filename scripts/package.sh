#!/usr/bin/env bash
# Builds the Debian package tessivane-seo_VERSION_ARCH.deb in the repository's root, from a build
# of its own in build-package/ (or $BUILD_DIR) with Debian's compiler flags and prefix /usr.
# The build compiles the programs alone: no tests (BUILD_TESTING=OFF), no benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh package
build_dir=${BUILD_DIR:-build-package}

# The flags Debian builds its packages with, hardening included.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
# shellcheck disable=SC2153  # CPPFLAGS comes from dpkg-buildflags
export CXXFLAGS="$CXXFLAGS $CPPFLAGS"

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DBUILD_TESTING=OFF -DTESSIVANE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
cpack --config "$build_dir/CPackConfig.cmake" -B "$build_dir/package" >/dev/null
# The package this build made, by its exact name: older ones may lie in the same folder.
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build_dir/CPackConfig.cmake")
deb="$build_dir/package/tessivane-seo_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "package.sh: cpack did not make $deb" >&2; exit 1; }
cp "$deb" .
echo "built ./$(basename "$deb")"
