#!/usr/bin/env bash
# The README's command lines of the tools that no test of their own runs, each run once as the README gives it
# on small input (a few CPU-seconds in all), and the README's "Building by hand" lines checked against the
# test command's release tree, which runs them with its own options added.
# usage: readme_commands_test.sh BUILD_DIR SOURCE_ROOT
set -u
build=$1
root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run NAME ARGS...: the tool BUILD_DIR/NAME ends with status 0 (its output in $work/NAME.log).
run() {
  local tool=$1
  shift
  timeout 300 "$build/$tool" "$@" > "$work/$tool.log" 2>&1 ||  # a watchdog, never the assertion
    { fail "$tool $* -> status $?: $(tail -n 3 "$work/$tool.log")"; return 1; }
}
# png FILE: FILE is a PNG.
png() { [ "$(head -c 8 "$1" 2> /dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$1 is no PNG"; }

# The generators write what the tree holds (both are deterministic).
if run paper_grain "$work/grain.cpp" "$work/grain.png"; then
  cmp -s "$work/grain.cpp" "$root/engine/brush/grain/paper_grain_texture.cpp" ||
    fail "engine/brush/grain/paper_grain_texture.cpp is not what paper_grain writes"
  png "$work/grain.png"
fi
if run blue_noise_points "$work/points.cpp"; then
  cmp -s "$work/points.cpp" "$root/engine/brush/pens/blue_noise_points_data.cpp" ||
    fail "engine/brush/pens/blue_noise_points_data.cpp is not what blue_noise_points writes"
fi

# brushcheck passes every brush file and category list of the resources, and names the line of a broken one.
brush_files=()
while IFS= read -r -d '' file; do brush_files+=("$file"); done \
  < <(find "$root/resources/Default.bundle/Brushes" -name '*.xml' -print0)
[ ${#brush_files[@]} -gt 10 ] || fail "only ${#brush_files[@]} brush files found"
run brushcheck "${brush_files[@]}"
printf '<?xml version="1.0"?>\n<brush>\n  <unclosed\n</brush>\n' > "$work/broken.xml"
if "$build/brushcheck" "$work/broken.xml" > "$work/broken.log" 2>&1; then
  fail "brushcheck passed a broken file"
elif ! grep -q "broken.xml:4: " "$work/broken.log"; then
  fail "brushcheck did not name the line: $(cat "$work/broken.log")"
fi

# The pictures of the review tools.
run contact_sheet "$work/sheet.png" --row "a=$root/resources/demo/chelsea.png" "b=$root/resources/demo/astronaut.png" \
  --row "c=$root/resources/demo/chelsea.png" && png "$work/sheet.png"
run pen_writer "$work/pens.png" && png "$work/pens.png"
run brushpreview --resources "$root/resources" "$work/strokes.png" && png "$work/strokes.png"
run bundle_images --sheet "$work/bundle.png" && png "$work/bundle.png"
if [ -x "$build/bench/tinvolo_bench" ]; then
  "$build/bench/tinvolo_bench" --benchmark_list_tests > "$work/bench.log" 2>&1 && [ -s "$work/bench.log" ] ||
    fail "bench/tinvolo_bench --benchmark_list_tests: $(tail -n 3 "$work/bench.log")"
fi

# "Building by hand": each of its three lines begins the test command's own for the release tree (which adds
# its options: warnings as errors, the test programs it builds), and the two commands configure that tree
# with the same line.
by_hand=$(awk '/^## Building by hand/ { on = 1; next } on && /^    [a-z]/ { sub(/^    /, ""); print } on && /^#/ { exit }' \
  "$root/README.md")
[ "$(wc -l <<< "$by_hand")" -eq 3 ] || fail "README's Building by hand is not three command lines: $by_hand"
test_sh=$(sed -e ':a' -e '/\\$/N; s/ *\\\n */ /; ta' "$root/scripts/test.sh")
while IFS= read -r line; do
  grep -qF -- "$line" <<< "$test_sh" || fail "scripts/test.sh runs no \"$line\" (README, Building by hand)"
done <<< "$by_hand"
configure=$(head -n 1 <<< "$by_hand")
for script in scripts/show.sh scripts/paint-demo.sh; do
  sed 's/^ *//' "$root/$script" | grep -qxF -- "$configure" || fail "$script configures otherwise than \"$configure\""
done

[ "$failures" -eq 0 ] || exit 1
echo "the README's tool command lines run, and its build lines are the test command's"
