#!/usr/bin/env bash
# scripts/sysroot.sh [--made] aarch64|armhf: makes (or finds up to date)
# the target's root of libraries and headers that the cross builds compile
# against and qemu-user runs the tests in, and prints its path. With
# --made it only prints the path of a root made earlier, or why none was.
#
# Each target gets a root of its own under /var/cache/qel-sysroot, made by
# mmdebstrap from the Debian sources this machine uses, so the cross builds
# depend neither on the host's package versions nor on a foreign
# architecture in the host's dpkg. The aarch64 root also holds Debian's
# arm64 kernel and busybox-static, which the aarch64 VM test boots.
#
# A suite whose index is inconsistent on the mirror for the target (a
# mirror sync in progress) is left out with a warning and the root made
# from the others; transient download failures are retried. Exits with 3
# and one line "REASON" on standard error when no root can be made (kept
# for --made).
set -euo pipefail
cd "$(dirname "$0")/.."

made_only=0
if [ "${1:-}" = --made ]; then
  made_only=1
  shift
fi
arch=${1:-}
case "$arch" in
  aarch64) debian_arch=arm64 triplet=aarch64-linux-gnu ;;
  armhf) debian_arch=armhf triplet=arm-linux-gnueabihf ;;
  *)
    echo "usage: scripts/sysroot.sh [--made] aarch64|armhf" >&2
    exit 2
    ;;
esac

# What the cross builds link and what their tests run on (Mesa's software
# rasterizer under qemu-user).
packages=(
  libc6-dev libstdc++-12-dev
  libegl-dev libgles-dev libpng-dev libfreetype-dev libjpeg62-turbo-dev zlib1g-dev libdrm-dev libgbm-dev
  libgtest-dev libgmock-dev libegl-mesa0 libgl1-mesa-dri nlohmann-json3-dev
)
if [ "$arch" = aarch64 ]; then
  # The aarch64 VM test's kernel, modules and shell.
  packages+=(linux-image-arm64 busybox-static)
fi

cache=${QEL_SYSROOT_CACHE:-/var/cache/qel-sysroot}
root=$cache/$debian_arch
stamp=$root/.qel-sysroot
failure=$cache/$debian_arch.failed

fail() {
  echo "$1" >&2
  if [ $made_only -eq 0 ]; then
    mkdir -p "$cache"
    echo "$1" >"$failure"
  fi
  exit 3
}

if [ $made_only -eq 1 ]; then
  [ -f "$stamp" ] && echo "$root" && exit 0
  [ -f "$failure" ] && fail "$(cat "$failure")"
  fail "no $debian_arch sysroot made yet (scripts/sysroot.sh $arch makes it)"
fi

# The Debian suites this machine installs from, one apt line each.
mapfile -t sources < <(apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' \
  'Origin: Debian' 'Identifier: Packages' 2>/dev/null | sort -u | awk '{ print "deb " $1 " " $2 " " $3 }')
suite=$(printf '%s\n' "${sources[@]}" | awk '{ print $3 }' | grep -v -- '-' | head -n 1)
[ ${#sources[@]} -gt 0 ] && [ -n "$suite" ] ||
  fail "no Debian package sources known to apt on this machine (run apt-get update)"

made_from="packages: ${packages[*]}"
if [ -f "$stamp" ] && [ "$(head -n 1 "$stamp")" = "$made_from" ]; then
  echo "$root"
  exit 0
fi

command -v mmdebstrap >/dev/null || fail "mmdebstrap is not installed (scripts/setup.sh --cross installs it)"

mkdir -p "$cache"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
left_out=()
attempt=0
while :; do
  attempt=$((attempt + 1))
  rm -rf "$root.tmp"
  if mmdebstrap --variant=extract --architectures="$debian_arch" \
    --include="$(IFS=,; echo "${packages[*]}")" \
    --aptopt='Acquire::Retries "5"' \
    --dpkgopt='path-exclude=/usr/share/doc/*' --dpkgopt='path-exclude=/usr/share/man/*' \
    --dpkgopt='path-exclude=/usr/share/locale/*' \
    "$suite" "$root.tmp" "${sources[@]}" >"$log" 2>&1; then
    break
  fi
  # An index that does not match its release file: that suite is dropped
  # for this target rather than waiting for the mirror.
  broken=$(sed -n -E 's#^E: Failed to fetch .*/dists/([^/]+)/.*/binary-[^/]+/Packages.* (File has unexpected size|Hash Sum mismatch).*#\1#p' "$log" | sort -u)
  if [ -n "$broken" ]; then
    for s in $broken; do
      echo "sysroot: $arch: the mirror's $s index for $debian_arch is inconsistent; making the root without that suite" >&2
      left_out+=("$s")
      mapfile -t sources < <(printf '%s\n' "${sources[@]}" | awk -v s="$s" '$3 != s')
    done
    [ ${#sources[@]} -gt 0 ] || break
    continue
  fi
  [ $attempt -lt 3 ] || break
  echo "sysroot: $arch: mmdebstrap failed (attempt $attempt), retrying in 20 s" >&2
  sleep 20
done
if [ ! -d "$root.tmp/usr/lib/$triplet" ]; then
  rm -rf "$root.tmp"
  reason=$(grep -E '^E: ' "$log" | grep -v -E 'mmdebstrap failed|failed to run|received signal' | head -n 1 | cut -c4-)
  fail "cannot make the $debian_arch sysroot: ${reason:-mmdebstrap failed}"
fi

# Device nodes of the root would stand in for the host's under qemu-user's
# -L (its pseudo-terminals among them): a root of libraries needs none.
rm -rf "$root.tmp/dev"
if [ "$arch" = aarch64 ]; then
  # The module index that the VM's initramfs builder resolves modules with.
  for kernel in "$root.tmp"/boot/vmlinuz-*; do
    /sbin/depmod -b "$root.tmp" "${kernel##*/vmlinuz-}"
  done
fi
printf '%s\nsuites left out: %s\n' "$made_from" "${left_out[*]:-none}" >"$root.tmp/.qel-sysroot"
rm -rf "$root" "$failure"
mv "$root.tmp" "$root"
echo "$root"
