#!/bin/sh
# Starting without a usable display ends with one line naming the display and
# an ordinary non-zero status: no crash signal, no core.
# Usage: no_display.sh APP
app=$1
fails=0

# A display number with no server behind it.
n=97
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done

check() {
  name=$1
  expected=$2
  shift 2
  out=$(mktemp)
  # The home is a fresh one, so nothing stored elsewhere is touched.
  home=$(mktemp -d)
  env HOME="$home" XDG_RUNTIME_DIR="$home" "$@" "$app" >/dev/null 2>"$out"
  status=$?
  lines=$(wc -l <"$out")
  if [ "$status" -eq 0 ] || [ "$status" -gt 128 ]; then
    echo "FAIL $name: status $status"
    fails=$((fails + 1))
  elif [ "$lines" -ne 1 ] || ! grep -qF -- "$expected" "$out"; then
    echo "FAIL $name: expected one line with \"$expected\", got:"
    cat "$out"
    fails=$((fails + 1))
  else
    echo "ok $name: status $status: $(cat "$out")"
  fi
  rm -rf "$out" "$home"
}

check unset "neither WAYLAND_DISPLAY nor DISPLAY is set" env -u DISPLAY -u WAYLAND_DISPLAY
check absent-x11 "DISPLAY=:$n" env -u WAYLAND_DISPLAY DISPLAY=":$n"
check absent-wayland "WAYLAND_DISPLAY=wayland-$n" env -u DISPLAY WAYLAND_DISPLAY="wayland-$n"
exit "$fails"
