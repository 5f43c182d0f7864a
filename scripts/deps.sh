#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12: the apt
# packages and the page's npm packages. Fast and silent when all is present.
set -euo pipefail
cd "$(dirname "$0")/.."

apt_packages=(
  build-essential cmake pkg-config git
  libgtk-4-dev libwebkitgtk-6.0-dev libcurl4-openssl-dev nlohmann-json3-dev
  libbrotli-dev libsecret-1-dev libsqlite3-dev libgtest-dev googletest
  xvfb xauth x11-utils dbus dbus-x11 gnome-keyring libsecret-tools webkit2gtk-driver iproute2
  # The middle-button paste test sets the X primary selection and clicks with them.
  xclip xdotool
  chromium openssl imagemagick locales
  # A compositor for Xvfb: the start is tested with one too.
  xcompmgr
  # Droid Sans Fallback draws the full-width signs ("＋ add") that no other
  # font here covers, at a tenth of the size of fonts-noto-cjk.
  fonts-dejavu-core fonts-noto-color-emoji fonts-noto-core fonts-droid-fallback
)

missing=()
for p in "${apt_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Tests pin a British locale.
if ! locale -a 2>/dev/null | grep -qi '^en_GB.utf8$'; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO sed -i 's/^# *en_GB.UTF-8 UTF-8/en_GB.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^en_GB.UTF-8 UTF-8' /etc/locale.gen || echo 'en_GB.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi

# npm ci only when the lock file changed since the last install.
stamp=web/node_modules/.deps-stamp
if [ ! -f "$stamp" ] || [ web/package-lock.json -nt "$stamp" ]; then
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
  touch "$stamp"
fi
