#!/usr/bin/env bash
# The include-floor check on planted trees: a small tree whose includes all go down, and whose
# programs include only the SDK's public headers and their own, passes; the same tree with one
# include added passes or fails as the floors and the programs' rule say, the failure naming the
# file and line of that include.
set -euo pipefail
check=$(cd "$(dirname "$0")" && pwd)/check-includes.sh
work=$(mktemp -d /tmp/odj-check-includes-XXXXXX)
trap 'rm -rf "$work"' EXIT

# The clean tree: one header per floor, each including the one below it, a test helper per area.
base=$work/base
plant() { mkdir -p "$(dirname "$base/$1")"; printf '%s\n' "${@:2}" >"$base/$1"; }
inc() { printf '#include "%s"' "$1"; }
plant oxel-sdk/include/oxeldj/platform/odj_platform.h '#pragma once'
plant oxel-sdk/include/oxeldj/system/odj_log.h "$(inc oxeldj/platform/odj_platform.h)"
plant oxel-sdk/include/oxeldj/system/registry/odj_registry.h "$(inc oxeldj/system/odj_log.h)"
plant oxel-sdk/include/oxeldj/system/installer/odj_installer.h "$(inc oxeldj/system/registry/odj_registry.h)"
plant oxel-sdk/include/oxeldj/library/odj_library.h "$(inc oxeldj/system/odj_log.h)"
plant oxel-sdk/include/oxeldj/signal/pipeline/odj_node.h "$(inc oxeldj/library/odj_library.h)"
plant oxel-sdk/include/oxeldj/signal/deck/odj_deck.h "$(inc oxeldj/signal/pipeline/odj_node.h)"
plant oxel-sdk/include/oxeldj/signal/soundcard/odj_mix.h "$(inc oxeldj/signal/deck/odj_deck.h)"
plant oxel-sdk/include/oxeldj/ui/odj_ui.h "$(inc oxeldj/signal/soundcard/odj_mix.h)"
plant oxel-sdk/src/signal/pipeline/odj_node_private.h '#pragma once'
plant oxel-sdk/src/signal/pipeline/odj_node.cpp "$(inc odj_node_private.h)" "$(inc oxeldj/signal/pipeline/odj_node.h)"
plant oxel-sdk/src/signal/deck/odj_deck_private.h "$(inc ../pipeline/odj_node_private.h)"
plant oxel-sdk/src/signal/deck/odj_deck.cpp '#include <vector>' "$(inc odj_deck_private.h)" "$(inc sqlite3.h)"
plant oxel-sdk/tests/support/odj_test_root.h "$(inc oxeldj/system/installer/odj_installer.h)"
plant oxel-sdk/tests/library/library_fixture.h "$(inc support/odj_test_root.h)"
plant oxel-sdk/tests/signal/deck_rig.h "$(inc library/library_fixture.h)" "$(inc oxeldj/signal/soundcard/odj_mix.h)"
plant oxel-sdk/tests/ui/ui_test.cpp "$(inc signal/deck_rig.h)" "$(inc oxeldj/ui/odj_ui.h)"
plant oxel-sdk/tests/platform/platform_test.cpp "$(inc support/odj_test_root.h)" "$(inc oxeldj/platform/odj_platform.h)"
plant tools/demo/main.cpp "$(inc oxeldj/ui/odj_ui.h)"
# A program with a generation folder whose own header shares its name with one private to the SDK.
plant oxel-sdk/src/ui/odj_ui_private.h '#pragma once'
plant oxel-app/src/app.cpp "$(inc oxeldj/ui/odj_ui.h)"
plant oxel-app/sdk-gen2/src/ui/odj_ui_private.h '#pragma once'
plant oxel-app/sdk-gen2/src/ui/gen_view.cpp "$(inc ui/odj_ui_private.h)" "$(inc oxeldj/ui/odj_ui.h)"
plant oxel-app/tests/app_test.cpp "$(inc support/odj_test_root.h)" "$(inc oxeldj/ui/odj_ui.h)"
plant bench/app_bench.cpp "$(inc oxeldj/ui/odj_ui.h)"

# file planted into the clean tree | its include (<...> for an angled one) | whether the check passes
cases='
oxel-sdk/src/signal/deck/odj_deck_mix.cpp          | oxeldj/signal/soundcard/odj_mix.h    | fails
oxel-sdk/include/oxeldj/signal/pipeline/odj_tap.h  | oxeldj/signal/deck/odj_deck.h        | fails
oxel-sdk/src/signal/pipeline/odj_tap.cpp           | ../deck/odj_deck_private.h           | fails
oxel-sdk/src/system/registry/odj_registry.cpp      | oxeldj/library/odj_library.h         | fails
oxel-sdk/src/system/odj_log.cpp                    | ../../../tools/demo/main.cpp         | fails
oxel-sdk/tests/library/song_test.cpp               | signal/deck_rig.h                    | fails
oxel-sdk/tests/library/menu_test.cpp               | oxeldj/ui/odj_ui.h                   | fails
oxel-sdk/tests/support/odj_mix_rig.h               | oxeldj/signal/soundcard/odj_mix.h    | fails
oxel-sdk/src/signal/soundcard/odj_mix.cpp          | oxeldj/signal/deck/odj_deck.h        | passes
oxel-sdk/src/system/installer/odj_installer.cpp    | oxeldj/system/registry/odj_registry.h| passes
oxel-sdk/tests/signal/mix_test.cpp                 | oxeldj/signal/soundcard/odj_mix.h    | passes
tools/demo/other.cpp                               | ../../oxel-sdk/tests/ui/ui_test.cpp  | passes
oxel-app/src/app_view.cpp                          | ui/odj_ui_private.h                  | fails
oxel-app/sdk-gen2/src/library/gen_store.cpp        | signal/deck/odj_deck_private.h       | fails
oxel-app/tests/app_view_test.cpp                   | signal/pipeline/odj_node_private.h   | fails
oxel-app/src/app_deck.cpp                          | ../../oxel-sdk/src/signal/deck/odj_deck_private.h | fails
tools/demo/scope.cpp                               | <ui/odj_ui_private.h>                | fails
bench/deck_bench.cpp                               | signal/deck/odj_deck_private.h       | fails
oxel-app/sdk-gen2/src/ui/gen_menu.cpp              | ui/odj_ui_private.h                  | passes
oxel-app/sdk-gen2/src/ui/gen_deck.cpp              | oxeldj/signal/deck/odj_deck.h        | passes
oxel-app/tests/app_deck_test.cpp                   | signal/deck_rig.h                    | passes
bench/ui_bench.cpp                                 | <oxeldj/ui/odj_ui.h>                 | passes
'

failures=0
bash "$check" "$base" >"$work/out" 2>&1 || { echo "FAIL: the clean tree fails:"; cat "$work/out"; failures=1; }

# One case: its own copy of the clean tree with the file planted, checked; prints what went wrong.
run_case() {
  local n=$1 file=$2 include=$3 expect=$4 tree=$work/tree-$1 out=$work/out-$1 status=0
  cp -r "$base" "$tree"
  mkdir -p "$(dirname "$tree/$file")"
  case $include in
  '<'*) printf '#pragma once\n\n#include %s\n' "$include" >>"$tree/$file" ;;
  *) printf '#pragma once\n\n#include "%s"\n' "$include" >>"$tree/$file" ;;
  esac
  bash "$check" "$tree" >"$out" 2>&1 || status=$?
  if [ "$expect" = passes ] && [ "$status" -ne 0 ]; then
    echo "FAIL: $file including $include should pass:"; cat "$out"
  elif [ "$expect" = fails ]; then
    if [ "$status" -ne 1 ] || ! grep -q "^$file:3: " "$out" || [ "$(grep -cE '^[^ ]+:[0-9]+: ' "$out")" -ne 1 ]; then
      echo "FAIL: $file including $include should fail at $file:3 alone (status $status):"; cat "$out"
    fi
  fi
}

# The cases side by side (each in its own tree), their reports gathered in order.
n=0
while IFS='|' read -r file include expect; do
  file=$(echo "$file" | xargs); include=$(echo "$include" | xargs); expect=$(echo "$expect" | xargs)
  [ -n "$file" ] || continue
  n=$((n + 1))
  run_case "$n" "$file" "$include" "$expect" >"$work/report-$n" &
done <<<"$cases"
wait
for i in $(seq "$n"); do
  if [ -s "$work/report-$i" ]; then cat "$work/report-$i"; failures=$((failures + 1)); fi
done

[ "$failures" -eq 0 ] && echo "check-includes: every planted case as expected"
exit $((failures > 0))
