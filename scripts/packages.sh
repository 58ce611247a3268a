# The Debian packages that Tessaweld's scripts need, and the one step that
# installs those missing; sourced by scripts/demo.sh and scripts/test.sh.

# The demo: build the plug-in and the host stand-in, summarise SMP files.
demo_packages=(cmake make g++ python3)
# The tests besides: the sanitizer build (clang), GoogleTest, the JSON reader
# of the tool's tests, the Windows build (MinGW-w64, and clang for the host's
# calls), Wine to run it (wine puts the `wine` command on the PATH) and
# Chromium for the help page; unzip for the README's examples; man and groff
# for the tool's manual page; numpy and matplotlib for the benchmarks' inputs
# and charts; for the Python module its headers, pybind11, setuptools, wheel
# and pip to build and install it, pytest, and nibabel for its GIFTI export.
test_packages=("${demo_packages[@]}" clang libclang-rt-14-dev googletest libgtest-dev
               nlohmann-json3-dev valgrind g++-mingw-w64-x86-64-posix wine64 wine chromium unzip
               man-db groff-base python3-numpy python3-matplotlib
               python3-dev pybind11-dev python3-pybind11 python3-setuptools python3-wheel python3-pip
               python3-venv python3-pytest python3-nibabel)

# install_packages PACKAGE...: installs those of the packages that are not
# installed yet; as root with apt-get, otherwise it names them and fails.
install_packages() {
  local package missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" != 0 ]; then
    echo "missing Debian packages: ${missing[*]} (run as root to install them)" >&2
    return 1
  fi
  echo "== installing: ${missing[*]}"
  # Waits for another installation that holds the package lock.
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${missing[@]}"
}
