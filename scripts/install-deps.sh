#!/usr/bin/env bash
# Installs the Debian packages one task needs, when any is missing.
# Usage: install-deps.sh [SET]...  with SET one of
#   build    building the project and running the window (the default)
#   test     build, plus the tools the tests, fuzzing, sanitizers and benchmarks use
#   package  build, plus what makes the Debian package (scripts/package.sh)
#   check    test and package, plus debootstrap for scripts/check-package.sh
set -euo pipefail

programs=(build-essential cmake pkg-config libboost-regex-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libxtst-dev libicu-dev fonts-wqy-microhei bubblewrap
  xdg-dbus-proxy)
build=("${programs[@]}" libgtest-dev)
# shellcheck disable=SC2034  # chosen by its name below, as check is
package=("${programs[@]}" dpkg-dev file)  # a package build compiles no tests
test=("${build[@]}" dpkg-dev file clang libclang-rt-14-dev clang-format libbenchmark-dev
  opencc python3 python3-html5lib xvfb xauth xdotool x11-utils imagemagick valgrind procps
  lintian appstream desktop-file-utils man-db shellcheck python3-lxml python3-readability locales)
# shellcheck disable=SC2034  # each set is chosen by its name below
check=("${test[@]}" debootstrap)

packages=()
for set in "${@:-build}"; do
  case $set in
    build | test | package | check)
      declare -n chosen=$set
      packages+=("${chosen[@]}")
      unset -n chosen
      ;;
    *) echo "install-deps.sh: unknown set '$set' (build, test, package or check)" >&2; exit 2 ;;
  esac
done

# The window's tests run it in our users' locale as well, where GTK loads an input method.
make_test_locale() {
  [[ " ${packages[*]} " == *" locales "* ]] || return 0
  locale -a | grep -qix zh_CN.utf8 && return 0
  echo "making the locale zh_CN.UTF-8"
  $sudo localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -ne 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
make_test_locale
