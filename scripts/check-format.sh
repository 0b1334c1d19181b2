#!/usr/bin/env bash
# Checks that the C++ files of the tree are laid out as .clang-format says: lists every place
# clang-format would change and fails when there is one. With -i, formats them in place instead.
# The sprite atlas's table (ids and rectangles, laid out by hand in columns) is left as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(--dry-run -Werror)
if [ "${1:-}" = "-i" ]; then
    mode=(-i)
fi
git ls-files -z '*.cpp' '*.h' '*.hpp' '*.c' '*.cc' \
    ':!:oxel-sdk/include/oxeldj/ui/asset/odj_ui_assets.h' |
    xargs -0 -r clang-format --style=file "${mode[@]}"
