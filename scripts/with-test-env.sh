#!/usr/bin/env bash
# Runs a command inside the environment the tests need: a network of its own
# with only loopback up, a private X server (Xvfb), a private D-Bus session
# with an unlocked keyring, a British locale and the London time zone.
# Everything started here ends with the command.
# MEROVALE_TEST_NETNS says what the tests got: "loopback" or "unavailable".
set -euo pipefail

export LANG=en_GB.UTF-8 LC_ALL=en_GB.UTF-8 TZ=Europe/London
export NO_AT_BRIDGE=1 GSK_RENDERER=cairo LIBGL_ALWAYS_SOFTWARE=1

# The D-Bus session and the keyring, ended with this script.
start_session() {
  eval "$(dbus-launch --sh-syntax)"
  export DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID
  keyring_out=$(printf 'test-keyring' | gnome-keyring-daemon --unlock --replace --components=secrets --daemonize 2>/dev/null || true)
  eval "$(printf '%s\n' "$keyring_out" | sed -n 's/^\(GNOME_KEYRING_CONTROL\|GNOME_KEYRING_PID\)=\(.*\)$/export \1=\2/p')"
  keyring_pid=${GNOME_KEYRING_PID:-}
}

cleanup() {
  [ -n "${keyring_pid:-}" ] && kill "$keyring_pid" 2>/dev/null || true
  [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "${work:-}" ] && rm -rf "$work"
  return 0
}

# Inside the namespace: loopback up, then the session (its abstract sockets
# belong to this namespace) and the command.
if [ "${MEROVALE_TEST_STAGE:-}" = inside ]; then
  unset MEROVALE_TEST_STAGE
  ip link set lo up
  trap cleanup EXIT
  start_session
  "$@"
  exit
fi

if [ -z "${MEROVALE_TEST_ENV:-}" ]; then
  work=$(mktemp -d /tmp/merovale-test.XXXXXX)
  export MEROVALE_TEST_ENV=$work
  export HOME=$work/home XDG_RUNTIME_DIR=$work/run
  export XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache XDG_CONFIG_HOME=$HOME/.config
  mkdir -p "$HOME/.local/share/keyrings" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME"
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
  # npm keeps its cache under HOME; point it back at the real one.
  export npm_config_cache=${npm_config_cache:-/root/.npm}
  trap cleanup EXIT

  # Xvfb picks a free display number and tells us which. It starts outside
  # the namespace: only there does its number collide with the machine's
  # other X servers, and clients inside still reach it through its socket
  # file (WebKit's sandboxed web processes use nothing else).
  exec 3< <(Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp -noreset 2>/dev/null)
  xvfb_pid=$!
  read -r -t 20 display <&3 || { echo "with-test-env: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$display"

  if [ "$(id -u)" = 0 ]; then unshare_flags=-n; else unshare_flags=-rn; fi
  if unshare "$unshare_flags" true 2>/dev/null; then
    status=0
    MEROVALE_TEST_NETNS=loopback MEROVALE_TEST_STAGE=inside unshare "$unshare_flags" -- "$BASH" "${BASH_SOURCE[0]}" "$@" || status=$?
    exit "$status"
  fi
  echo "with-test-env: no network namespace here (unshare $unshare_flags failed); the tests share the machine's network" >&2
  export MEROVALE_TEST_NETNS=unavailable
  start_session
fi

"$@"
