#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Quick and silent when everything is already there.
#   scripts/setup.sh                  the native build
#   scripts/setup.sh --cross [ARCH]   and the ARM cross builds
#                                     (scripts/cross-build.sh): Debian's
#                                     cross compilers, qemu-user and
#                                     mmdebstrap on the host, and a sysroot
#                                     per target (scripts/sysroot.sh; both,
#                                     or ARCH: aarch64 or armhf)
# The host's dpkg gets no foreign architecture. A package index that fails
# to download is a warning; only a package the build needs that cannot be
# installed ends the script. A target whose sysroot cannot be made is a
# warning here; scripts/cross-build.sh reports it as the reason it skips.
set -euo pipefail
cd "$(dirname "$0")/.."
cross=0
targets=(aarch64 armhf)
if [ "${1:-}" = "--cross" ]; then
  cross=1
  [ -n "${2:-}" ] && targets=("$2")
fi

packages=(
  cmake g++ make pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libjpeg62-turbo-dev zlib1g-dev nlohmann-json3-dev python3-jsonschema
  libfreetype-dev fonts-dejavu-core
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libdrm-dev libgbm-dev
  android-libetc1-dev
  libassimp-dev assimp-testmodels libstb-dev
  clang libclang-rt-14-dev valgrind
  qemu-system-x86 linux-image-amd64 busybox-static cpio kmod xz-utils kmscube
)
if [ $cross -eq 1 ]; then
  # The target's libraries come from its sysroot, not from the host.
  packages+=(crossbuild-essential-arm64 crossbuild-essential-armhf qemu-user mmdebstrap)
  # The aarch64 VM test's machine.
  packages+=(qemu-system-arm)
fi

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
apt_options=(-o Acquire::Retries=5)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # An index that fails (a mirror in the middle of a sync, a source the
  # build never uses) leaves apt with the others; what is missing then
  # shows in the install below.
  if ! $sudo_cmd apt-get "${apt_options[@]}" update -qq; then
    echo "setup: warning: some package indices could not be updated; installing from the others" >&2
  fi
  installed=0
  for attempt in 1 2 3; do
    if $sudo_cmd apt-get "${apt_options[@]}" install -y -qq --no-install-recommends "${missing[@]}"; then
      installed=1
      break
    fi
    [ $attempt -lt 3 ] && echo "setup: install failed (attempt $attempt), retrying in 20 s" >&2 && sleep 20
  done
  if [ $installed -eq 0 ]; then
    echo "setup: cannot install ${missing[*]}" >&2
    exit 1
  fi
fi

if [ $cross -eq 1 ]; then
  for arch in "${targets[@]}"; do
    if ! $sudo_cmd bash scripts/sysroot.sh "$arch" >/dev/null; then
      echo "setup: warning: no $arch sysroot; its cross build is skipped" >&2
    fi
  done
fi
