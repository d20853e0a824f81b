#!/usr/bin/env bash
# make_initramfs.sh [--aarch64 ROOT] OUT_DIR PROGRAM...
# Builds what the board test VM boots, into OUT_DIR:
#   bzImage         Debian's installed kernel (the BIOS boot, needed by vesafb)
#   vmlinux         the same kernel uncompressed (boots faster through PVH)
#   Image           with --aarch64: the arm64 kernel of ROOT, the aarch64
#                   sysroot where Debian's arm64 kernel, busybox-static and
#                   Mesa are extracted (scripts/sysroot.sh aarch64); the
#                   modules, busybox and libraries come from there too
#   initramfs.img   an uncompressed cpio: busybox, the init beside this
#                   script, the modules for the framebuffer, the mouse and
#                   touch (virtio tablets, uinput),
#                   each PROGRAM as /qel/NAME/NAME with the data folder that
#                   lies beside it (if any), and the Mesa libraries they use;
#                   a PROGRAM named *.so goes to /qel/lib/NAME (a library to
#                   preload), one that is no ELF file (a script) is copied
#                   as it is. For the KMS path: Debian's kmscube (if
#                   installed) and Mesa's kms_swrast driver.
# Does nothing when initramfs.img was made from the same arguments and is
# newer than all of its inputs.
set -euo pipefail
export PATH=$PATH:/usr/sbin:/sbin LC_ALL=C
arguments="$*"
system= arch=x86_64-linux-gnu booted=vmlinux modules=(evdev psmouse bochs cirrus virtio_pci virtio_input uinput virtio_gpu)
if [ "${1:-}" = --aarch64 ]; then
    system=$2 arch=aarch64-linux-gnu booted=Image modules=(evdev virtio_input virtio_pci virtio_gpu virtio_console)
    shift 2
fi
out=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"

kernel=$(ls "$system"/boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1)
if [ -z "$kernel" ]; then
    echo "make_initramfs: no kernel in $system/boot (scripts/setup.sh installs it)" >&2
    exit 1
fi
version=${kernel##*/vmlinuz-}
mesa_egl=$system/usr/lib/$arch/libEGL_mesa.so.0
dri=$system/usr/lib/$arch/dri/swrast_dri.so
vendor=/usr/share/glvnd/egl_vendor.d/50_mesa.json
kmscube=
[ -z "$system" ] && kmscube=$(command -v kmscube || true)

inputs=("$here/init" "$0" "$kernel" "$@" $kmscube)
for program in "$@"; do
    [ -d "$(dirname "$program")/data" ] && inputs+=("$(dirname "$program")/data")
done
image=$out/initramfs.img
made_from=$out/initramfs.arguments
if [ -f "$image" ] && [ -f "$out/$booted" ] && [ "$(cat "$made_from" 2>/dev/null)" = "$arguments" ] &&
    [ -z "$(find "${inputs[@]}" -newer "$image" | head -n 1)" ]; then
    echo "make_initramfs: $image is up to date"
    exit 0
fi

# The kernel image embeds the compressed kernel after its setup code: try
# each compressed stream it contains until one gives an ELF file.
extract_vmlinux() {
    local magic tool offset
    for pair in '\xfd7zXZ\x00:xz' '\x28\xb5\x2f\xfd:zstd' '\x1f\x8b\x08:gzip'; do
        magic=${pair%:*} tool=${pair##*:}
        for offset in $(grep -obUaP "$magic" "$kernel" | head -n 5 | cut -d: -f1); do
            tail -c +$((offset + 1)) "$kernel" | $tool -dc >"$out/vmlinux.tmp" 2>/dev/null || true
            if [ "$(head -c 4 "$out/vmlinux.tmp" | od -An -tx1 | tr -d ' ')" = 7f454c46 ]; then
                mv "$out/vmlinux.tmp" "$out/vmlinux"
                return 0
            fi
        done
    done
    rm -f "$out/vmlinux.tmp"
    echo "make_initramfs: no ELF kernel inside $kernel" >&2
    return 1
}
if [ -n "$system" ]; then
    # QEMU boots the arm64 Image as it is.
    cp "$kernel" "$out/Image"
else
    cp "$kernel" "$out/bzImage"
    extract_vmlinux
fi

root=$(mktemp -d "$out/root.XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/bin" "$root/qel"
cp "$system/bin/busybox" "$root/bin/busybox"
cp "$here/init" "$root/init"
chmod 755 "$root/init"

# Modules with what they depend on; busybox modprobe reads the index that
# depmod writes for the copied tree.
for module in "${modules[@]}"; do
    modprobe ${system:+-d "$system"} -S "$version" --show-depends "$module"
done | awk '$1 == "insmod" { print $2 }' | sort -u | while read -r file; do
    file=${file#"$system"}
    mkdir -p "$root$(dirname "$file")"
    cp "$system$file" "$root$file"
done
cp "$system"/lib/modules/"$version"/modules.{order,builtin,builtin.modinfo} "$root/lib/modules/$version/"
depmod -b "$root" "$version"

elf_files=("$mesa_egl" "$dri" $kmscube)
for program in "$@"; do
    name=$(basename "$program")
    [ "$(head -c 4 "$program" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] && elf_files+=("$program")
    if [ "${name%.so}" != "$name" ]; then
        mkdir -p "$root/qel/lib"
        cp "$program" "$root/qel/lib/$name"
        continue
    fi
    mkdir -p "$root/qel/$name"
    cp "$program" "$root/qel/$name/$name"
    [ -d "$(dirname "$program")/data" ] && cp -r "$(dirname "$program")/data" "$root/qel/$name/data"
done

# The shared libraries a file names and its loader, found where the
# target's loader looks: read from the files, so that it works for
# another architecture's programs too.
libraries_of() {
    readelf -lW "$1" | sed -n 's/.*Requesting program interpreter: \(.*\)]$/\1/p' | sed "s|^|$system|"
    local name folder runpath
    # A library outside the loader's folders (android's ETC1) is found
    # through the file's own run path, which the guest honours as well.
    runpath=$(readelf -dW "$1" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p' | tr ':' ' ')
    for name in $(readelf -dW "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'); do
        for folder in $runpath /lib/$arch /usr/lib/$arch /lib /usr/lib; do
            if [ -e "$system$folder/$name" ]; then
                echo "$system$folder/$name"
                continue 2
            fi
        done
        echo "make_initramfs: $name (needed by $1) not found" >&2
    done
}
# Their closure over the programs, Mesa's EGL (loaded by the EGL dispatcher
# through the vendor file) and the software rasterizer.
declare -A seen
queue=("${elf_files[@]}")
while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    [ -n "${seen[$file]:-}" ] && continue
    seen[$file]=1
    queue+=($(libraries_of "$file"))
done
# A file of the sysroot lands where the guest looks for it, without the
# sysroot's folder in front.
for file in "${!seen[@]}"; do
    case " $* " in
    *" $file "*) ;;
    *)
        mkdir -p "$root$(dirname "${file#"$system"}")"
        cp -L "$file" "$root${file#"$system"}"
        ;;
    esac
done
mkdir -p "$root$(dirname "$vendor")"
cp "$system$vendor" "$root$vendor"
# EGL on GBM loads the rasterizer under this name; it is the same file.
ln -s "$(basename "$dri")" "$root$(dirname "${dri#"$system"}")/kms_swrast_dri.so"

(cd "$root" && find . -print0 | cpio --null -o -H newc --quiet) >"$image.tmp"
mv "$image.tmp" "$image"
echo "$arguments" >"$made_from"
echo "make_initramfs: $image ($(du -m "$image" | cut -f1) MiB, kernel $version)"
