#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Quick and silent when everything is already there.
#   scripts/setup.sh           the native build
#   scripts/setup.sh --cross   and the aarch64 and armhf cross builds
#                              (scripts/cross-build.sh): Debian's cross
#                              compilers, the :arm64 and :armhf development
#                              packages (multiarch) and qemu-user
set -euo pipefail
cross=0
if [ "${1:-}" = "--cross" ]; then
  cross=1
fi

packages=(
  cmake g++ make pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libjpeg62-turbo-dev zlib1g-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libdrm-dev libgbm-dev
  android-libetc1-dev
  libassimp-dev assimp-testmodels
  clang libclang-rt-14-dev valgrind
  qemu-system-x86 linux-image-amd64 busybox-static cpio kmod xz-utils kmscube
)
# The target's libraries beside the host's; Mesa and libstdc++ for running
# the tests under qemu-user. android-libetc1 has no armhf build and is not
# multiarch: cross builds go without it.
cross_libraries=(
  libegl-dev libgles-dev libpng-dev libjpeg62-turbo-dev zlib1g-dev libdrm-dev libgbm-dev
  libgtest-dev libgmock-dev libegl-mesa0 libgl1-mesa-dri libstdc++6
)
sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
if [ $cross -eq 1 ]; then
  packages+=(crossbuild-essential-arm64 crossbuild-essential-armhf qemu-user)
  for arch in arm64 armhf; do
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      $sudo_cmd dpkg --add-architecture "$arch"
    fi
    packages+=("${cross_libraries[@]/%/:$arch}")
  done
fi

# The aarch64 VM test's machine (its kernel and busybox: fetch_arm64_vm).
if [ $cross -eq 1 ]; then
  packages+=(qemu-system-arm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The aarch64 VM test boots Debian's arm64 kernel with its modules and
# busybox-static, extracted into a cache rather than installed:
# busybox-static:arm64 would replace the host's busybox, which the x86 VM
# boots. Skipped when the cache holds them.
arm64_vm=/var/cache/qel-vm-arm64
fetch_arm64_vm() {
  if [ -x "$arm64_vm/root/bin/busybox" ] && ls "$arm64_vm"/root/boot/vmlinuz-* >/dev/null 2>&1; then
    return 0
  fi
  echo "setup: fetching the arm64 kernel and busybox into $arm64_vm"
  # The metapackage depends on the kernel package of the day.
  local kernel
  kernel=$(apt-cache depends linux-image-arm64:arm64 | awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9]/ { print $2; exit }')
  $sudo_cmd rm -rf "$arm64_vm/debs" "$arm64_vm/root.tmp"
  $sudo_cmd mkdir -p "$arm64_vm/debs" "$arm64_vm/root.tmp"
  (cd "$arm64_vm/debs" && $sudo_cmd apt-get download -qq "$kernel" busybox-static:arm64)
  for deb in "$arm64_vm"/debs/*.deb; do
    $sudo_cmd dpkg-deb -x "$deb" "$arm64_vm/root.tmp"
  done
  local version
  version=$(basename "$(ls "$arm64_vm"/root.tmp/boot/vmlinuz-*)")
  # The index that make_initramfs.sh --aarch64 resolves modules with.
  $sudo_cmd /sbin/depmod -b "$arm64_vm/root.tmp" "${version#vmlinuz-}"
  $sudo_cmd rm -rf "$arm64_vm/root" "$arm64_vm/debs"
  $sudo_cmd mv "$arm64_vm/root.tmp" "$arm64_vm/root"
}
if [ $cross -eq 1 ]; then
  fetch_arm64_vm
fi
