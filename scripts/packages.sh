# The Debian packages that Tessaweld's scripts need, and the one step that
# installs those missing; sourced by scripts/demo.sh and scripts/test.sh.

# The demo: build the plug-in, the host stand-in and the tool, summarise SMP
# files. It needs commands rather than packages, each given with the Debian
# package that has it (COMMAND:PACKAGE).
demo_commands=(cmake:cmake make:make g++:g++ python3:python3)
demo_packages=("${demo_commands[@]#*:}")
# The tool's conversions to and from GIFTI and CIFTI-2: expat and zlib, as
# static archives (the NIfTI-2 header and GIFTI are laid out and read by the
# tool itself). Without them the tool is built without export and import.
convert_packages=(libexpat1-dev zlib1g-dev)
# The same for the Windows build: Debian's zlib for MinGW-w64, and dpkg-source
# (dpkg-dev) to unpack the expat source package that scripts/mingw-expat.sh
# cross-builds.
windows_convert_packages=(libz-mingw-w64-dev dpkg-dev)
# The view's pages embed niivue's browser bundle, which npm installs at the
# configure from the pins of view/npm (scripts/viewer-bundle.sh): the npm
# command, whatever installed it, else Debian's npm (COMMAND:PACKAGE).
# Without it a build without tests makes a tool without view.
view_commands=(npm:npm)
# The tests besides: the conversions' libraries and the readers that check
# them (nibabel, Connectome Workbench, gifti_tool of gifti-bin), the sanitizer build
# (clang), GoogleTest, the JSON reader of the tool's tests, the Windows
# build (MinGW-w64, and clang for the host's calls), Wine to run it (wine
# puts the `wine` command on the PATH) and Chromium for the help page and the
# view's pages, with Pillow to read their screenshots; unzip
# and GNU parallel for the examples of the README and docs/; man and groff
# for the tool's manual page; strace to slow down the tool's moves in a test;
# numpy and matplotlib for the benchmarks' inputs and charts; for the Python
# module its headers, pybind11, setuptools, wheel and pip to build and install
# it, and pytest.
test_packages=("${demo_packages[@]}" "${convert_packages[@]}" "${windows_convert_packages[@]}"
               python3-nibabel connectome-workbench gifti-bin
               clang libclang-rt-14-dev googletest libgtest-dev nlohmann-json3-dev valgrind
               g++-mingw-w64-x86-64-posix wine64 wine chromium unzip parallel man-db groff-base strace python3-numpy
               python3-matplotlib python3-pil
               python3-dev pybind11-dev python3-pybind11 python3-setuptools python3-wheel python3-pip
               python3-venv python3-pytest)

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
  apt_install "${missing[@]}"
}

# require_commands COMMAND:PACKAGE...: makes sure that every COMMAND is on the
# PATH, whatever installed it. Those missing are installed from their
# packages when that can be done (as root, with apt-get); otherwise it names
# them and what to install, and fails.
require_commands() {
  local pair missing=() packages=()
  for pair in "$@"; do
    command -v "${pair%%:*}" >/dev/null || { missing+=("${pair%%:*}"); packages+=("${pair#*:}"); }
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    apt_install "${packages[@]}"
    return 0
  fi
  echo "missing commands: ${missing[*]}; install them (on Debian or Ubuntu: apt-get install" \
       "${packages[*]}, as root), then run this again" >&2
  return 1
}

# apt_install PACKAGE...: installs the packages with apt-get (as root).
apt_install() {
  echo "== installing: $*"
  # Waits for another installation that holds the package lock.
  apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "$@"
}
