#!/usr/bin/env bash
# Sets up, builds and runs a 10-frame demo under valgrind memcheck: fails on
# any memory error and on anything definitely lost, except the Mesa
# driver's own reports (scripts/valgrind/mesa.supp). Takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
# --keep-debuginfo names the driver's frames even after eglTerminate has
# unloaded it; llvmpipe runs code it generates, hence --smc-check.
valgrind --error-exitcode=1 --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \
  --keep-debuginfo=yes --smc-check=all-non-file --num-callers=40 \
  --suppressions=scripts/valgrind/mesa.supp \
  ./build/example_applications/sparkwell/sparkwell-headless -qvga -f 1 10 -fr 25 "$@"
echo "memcheck: no errors, nothing definitely lost"
