#!/usr/bin/env bash
# Checks that the SDK's includes only go down its floors: a file may include the headers of its own
# area and of the areas below it, never of one above (or beside) it. And that the programs see the
# SDK only through its public headers: no file of a program includes one under oxel-sdk/src/.
# Prints every include that breaks either as file:line and fails when there is one.
# Usage: scripts/check-includes.sh [tree root]   (default: this repository)
# Includes are resolved as the compiler finds them (the including file's folder, then
# oxel-sdk/include, oxel-sdk/src, oxel-sdk/tests); headers found nowhere in the tree (the system's,
# the libraries') are not checked.
# The programs are every oxel-*/ folder but oxel-sdk (their generation folders sdk-gen*/ too),
# tools/ and bench/: they sit on the top floor and may include any public header, and their own
# files first (an include found in a src/, include/ or tests/ folder beside or above the file is the
# program's, as their build finds it). Their tests are held to the same rule: a test checks the
# program through what the program itself can reach, and where it must see into the SDK it goes
# through the SDK's test support (oxel-sdk/tests/), which the SDK keeps in step with its insides.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
root=${root%/}
[ -d "$root/oxel-sdk" ] || { echo "check-includes: no oxel-sdk/ under $root" >&2; exit 2; }

# Where each area lives: folders relative to the tree root (the longest folder that holds a file
# names its area).
areas='
platform    oxel-sdk/include/oxeldj/platform oxel-sdk/src/platform
system      oxel-sdk/include/oxeldj/system oxel-sdk/src/system
usb         oxel-sdk/include/oxeldj/system/usb oxel-sdk/src/system/usb
registry    oxel-sdk/include/oxeldj/system/registry oxel-sdk/src/system/registry
installer   oxel-sdk/include/oxeldj/system/installer oxel-sdk/src/system/installer
controls    oxel-sdk/include/oxeldj/controls oxel-sdk/src/controls
library     oxel-sdk/include/oxeldj/library oxel-sdk/src/library
pipeline    oxel-sdk/include/oxeldj/signal/math oxel-sdk/include/oxeldj/signal/pipeline
            oxel-sdk/src/signal/math oxel-sdk/src/signal/pipeline
deck        oxel-sdk/include/oxeldj/signal/deck oxel-sdk/src/signal/deck
soundcard   oxel-sdk/include/oxeldj/signal/soundcard oxel-sdk/src/signal/soundcard
ui          oxel-sdk/include/oxeldj/ui oxel-sdk/src/ui
panel       oxel-sdk/include/oxeldj/ui/panel oxel-sdk/src/ui/panel
'

# The floors: each area and the areas right below it (it may include those and everything below
# them). The mixer (soundcard) sits above the decks.
floors='
platform    :
system      : platform
usb         : system
registry    : system
controls    : system
library     : system
installer   : registry
pipeline    : usb registry installer controls library
deck        : pipeline
soundcard   : deck
ui          : soundcard
panel       : ui
'

# The tests of oxel-sdk/tests/<dir>: the areas they test. A test folder may include those areas,
# what they may include, the shared support (tests/support), and the helpers of test folders whose
# areas it may include. The support is kept as low as what it needs (packages for the installer).
tests='
tests/platform   : platform
tests/system     : system
tests/usb        : usb
tests/registry   : registry
tests/installer  : installer
tests/controls   : controls
tests/library    : library
tests/signal     : pipeline deck soundcard
tests/ui         : ui
tests/panel      : panel
tests/fuzz       : registry installer
tests/support    : installer
'

cd "$root"
# Every file of the tree (includes resolve against these), then every quoted include of the SDK.
{
  find . -type f ! -path './build*' ! -path './.git/*' | sed 's|^\./||' | sed 's/^/F /'
  find oxel-sdk -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' \) \
    -print0 | sort -z | xargs -0 -r grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' | sed 's/^/I /' || true
  # The programs' includes, <...> too: the compiler finds a private header that way as well.
  find oxel-* tools bench -path oxel-sdk -prune -o -type f \
    \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' \) -print0 2>/dev/null |
    sort -z | xargs -0 -r grep -nHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' | sed 's/^/P /' || true
} | awk -v areas="$areas" -v floors="$floors" -v tests="$tests" '
function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
# a/b/../c -> a/c, ./ dropped
function normal(p,    n, parts, out, i, m) {
  n = split(p, parts, "/"); m = 0
  for (i = 1; i <= n; i++) {
    if (parts[i] == "" || parts[i] == ".") continue
    if (parts[i] == ".." && m > 0 && out[m] != "..") { m--; continue }
    out[++m] = parts[i]
  }
  p = ""
  for (i = 1; i <= m; i++) p = p (i > 1 ? "/" : "") out[i]
  return p
}
function dirname(p) { if (sub(/\/[^\/]*$/, "", p)) return p; return "" }
function area_of(p,    d) {
  for (d = dirname(p); d != ""; d = dirname(d)) if (d in folder) return folder[d]
  return ""
}
function resolve(inc, file,    c) {
  c = normal(dirname(file) "/" inc);          if (c in exists) return c
  c = normal("oxel-sdk/include/" inc);        if (c in exists) return c
  c = normal("oxel-sdk/src/" inc);            if (c in exists) return c
  c = normal("oxel-sdk/tests/" inc);          if (c in exists) return c
  return ""
}
function allows(a, b) { return a == b || ((a SUBSEP b) in may) }
# Where an include of a program lands: its own folders first (the folder of the file for a quoted include,
# then each src/, include/ and tests/ folder beside or above it), then those of the SDK.
function resolve_program(inc, file, quoted,    c, d, base) {
  if (quoted) { c = normal(dirname(file) "/" inc); if (c in exists) return c }
  for (d = dirname(file); d != ""; d = dirname(d)) {
    base = d; sub(/.*\//, "", base)
    if (base == "src" || base == "include" || base == "tests") { c = normal(d "/" inc); if (c in exists) return c }
    c = normal(d "/src/" inc);     if (c in exists) return c
    c = normal(d "/include/" inc); if (c in exists) return c
    c = normal(d "/tests/" inc);   if (c in exists) return c
  }
  c = normal("oxel-sdk/include/" inc); if (c in exists) return c
  c = normal("oxel-sdk/src/" inc);     if (c in exists) return c
  return ""
}
BEGIN {
  # area folders
  n = split(areas, lines, "\n"); name = ""
  for (i = 1; i <= n; i++) {
    k = split(trim(lines[i]), w, /[ \t]+/)
    if (k == 0 || w[1] == "") continue
    start = 1
    if (w[1] !~ /\//) { name = w[1]; start = 2 }
    for (j = start; j <= k; j++) folder[w[j]] = name
  }
  # direct floors, then everything below them
  n = split(floors, lines, "\n")
  for (i = 1; i <= n; i++) {
    if (split(lines[i], kv, ":") < 2) continue
    a = trim(kv[1]); nb = split(trim(kv[2]), below, /[ \t]+/)
    known[a] = 1
    for (j = 1; j <= nb; j++) if (below[j] != "") may[a, below[j]] = 1
  }
  do {
    grown = 0
    for (ab in may) {
      split(ab, p, SUBSEP)
      for (a2 in known) if (((p[2] SUBSEP a2) in may) && !((p[1] SUBSEP a2) in may)) { may[p[1], a2] = 1; grown = 1 }
    }
  } while (grown)
  # test folders: their areas and what those may include
  n = split(tests, lines, "\n")
  for (i = 1; i <= n; i++) {
    if (split(lines[i], kv, ":") < 2) continue
    t = trim(kv[1]); folder["oxel-sdk/" t] = t; tested[t] = trim(kv[2])
    nb = split(tested[t], under, /[ \t]+/)
    for (j = 1; j <= nb; j++) {
      may[t, under[j]] = 1
      for (a2 in known) if ((under[j] SUBSEP a2) in may) may[t, a2] = 1
    }
  }
  for (t in tested) {
    if (t != "tests/support") may[t, "tests/support"] = 1
    for (u in tested) {
      if (u == t || u == "tests/support") continue
      nb = split(tested[u], under, /[ \t]+/); ok = 1
      for (j = 1; j <= nb; j++) if (!allows(t, under[j])) ok = 0
      if (ok) may[t, u] = 1
    }
  }
}
$1 == "F" { exists[substr($0, 3)] = 1; next }
$1 == "P" {
  line = substr($0, 3)
  file = line; sub(/:.*/, "", file)
  rest = substr(line, length(file) + 2); num = rest; sub(/:.*/, "", num)
  quoted = rest ~ /include[ \t]*"/
  inc = rest; sub(/^[^"<]*["<]/, "", inc); sub(/[">].*/, "", inc)
  target = resolve_program(inc, file, quoted)
  if (target ~ /^oxel-sdk\/src\//) {
    printf "%s:%s: a program may not include %s, private to the SDK (\"%s\")\n", file, num, target, inc
    bad++
  }
  next
}
$1 == "I" {
  line = substr($0, 3)
  file = line; sub(/:.*/, "", file)
  rest = substr(line, length(file) + 2); num = rest; sub(/:.*/, "", num)
  inc = rest; sub(/^[^"]*"/, "", inc); sub(/".*/, "", inc)
  from = area_of(file)
  if (from == "") next
  target = resolve(inc, file)
  if (target == "") next
  to = area_of(target)
  if (to == "") to = (target ~ /^oxel-sdk\//) ? "a file of no area" : "a program"
  if (!allows(from, to)) {
    printf "%s:%s: %s may not include %s (\"%s\")\n", file, num, from, to, inc
    bad++
  }
}
END {
  if (bad) { printf "check-includes: %d include(s) climb the floors or reach into the SDK\n", bad > "/dev/stderr"; exit 1 }
}'
