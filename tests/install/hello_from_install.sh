#!/usr/bin/env bash
# hello_from_install.sh BUILD_DIR EXAMPLE_DIR WORK_DIR [MODEL_EXAMPLE_DIR]
# Installs the build into a fresh prefix, then builds the getting-started
# example against it twice, with find_package(QEL) and with pkg-config
# alone, runs both offscreen and checks their pictures.
set -euo pipefail
build=$1 example=$2 work=$3 model=${4:-}
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

# Through the CMake package.
cmake -S "$example" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/hello" "$example/data" "$work/cmake.ppm"

# Through pkg-config, with nothing of CMake.
libdir=$(find "$prefix" -name qel.pc -printf '%h\n' | head -n 1)
flags=$(PKG_CONFIG_PATH=$libdir pkg-config --cflags --libs qel-headless)
# shellcheck disable=SC2086
g++ -std=c++17 -o "$work/hello-pc" "$example/hello.cpp" $flags
"$work/hello-pc" "$example/data" "$work/pkg-config.ppm"

cmp "$work/cmake.ppm" "$work/pkg-config.ppm"
# The background in the corner, the checker texture in the middle.
pixel() { # FILE X Y: "R G B"
    local width
    width=$(sed -n 2p "$1" | cut -d' ' -f1)
    od -An -tu1 -j $((15 + ($3 * width + $2) * 3)) -N 3 "$1" | xargs
}
[ "$(head -c 15 "$work/cmake.ppm" | head -n 2 | tail -n 1)" = "320 240" ] || { echo "unexpected size" >&2; exit 1; }
corner=$(pixel "$work/cmake.ppm" 2 2)
middle=$(pixel "$work/cmake.ppm" 160 140)
echo "corner: $corner, middle: $middle"
case $corner in "25 25 51" | "26 26 51") ;; *) echo "corner is not the clear colour" >&2; exit 1 ;; esac
# White and orange squares, or a blend of the two at a square's edge.
[ "${middle%% *}" -ge 250 ] || { echo "middle is not the texture" >&2; exit 1; }
echo "hello built from the installed QEL both ways"

# The model example: a sample converted by the installed qel-import, drawn
# with the scene renderer and labelled.
if [ -n "$model" ]; then
    cmake -S "$model" -B "$work/model" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    cmake --build "$work/model" >/dev/null
    mkdir -p "$work/box"
    # The build tree's converter: the installed one needs libETC1 on the library path.
    "$build/tools/qel_import/qel-import" /usr/share/assimp/models/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb "$work/box/box.EKB" >/dev/null
    "$work/model/model" "$work/box" box.EKB "$work/model.png"
    [ "$(stat -c %s "$work/model.png")" -gt 2000 ] || { echo "model.png is too small" >&2; exit 1; }
    echo "model built from the installed QEL and its screenshot written"
fi
