#!/usr/bin/env bash
# Installs every Debian package the build, the app and the tests need. Safe to run again:
# it only calls apt-get when something is missing. With "fuzz", also clang and its libFuzzer and
# sanitizer runtimes (make fuzz).
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config make ccache
  # Qt and friends
  qt6-base-dev qt6-declarative-dev qt6-websockets-dev qt6-httpserver-dev
  qt6-l10n-tools qt6-tools-dev qcoro-qt6-dev qtkeychain-qt6-dev libtag1-dev libwebp-dev
  qt6-image-formats-plugins qt6-translations-l10n
  libqt6svg6 qt6-svg-dev
  # Qt Quick's accessible items, which the app completes with the disabled state; the
  # accessibility test switches Qt's accessibility on in-process, as Qt's own tests do
  qt6-base-private-dev qt6-declarative-private-dev
  # QML runtime modules (the -dev packages do not pull them)
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel
  qml6-module-qtwebsockets qml6-module-qttest qml6-module-qtqml-models qml6-module-qtquick-shapes
  # audio: playbin decodes Ogg Vorbis with the base plugins, MP3 (mpg123) and WAV with the good ones
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good pulseaudio pulseaudio-utils
  # the engine links GStreamer itself
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  # protected storage for the token, and a headless Secret Service for the tests
  gnome-keyring libsecret-1-0 dbus-daemon dbus-x11
  # headless screens and fonts
  xvfb xauth fonts-dejavu-core
  # test peers run in a private network namespace (ip)
  iproute2
  # demo audio
  ffmpeg sox
  # the gap benchmark's floor: gst-play-1.0 --gapless (Debian ships it in the base apps, not in
  # gstreamer1.0-tools)
  gstreamer1.0-plugins-base-apps
  # the package and its check
  dpkg-dev appstream desktop-file-utils
  # the probe of scripts/run-devserver.sh and the download benchmark's floor
  curl
  # self-signed certificates for the tests that prove TLS is verified
  openssl
  # the fault suite holds the app's file renames back to kill it mid-write
  strace
)

if [ "${1:-}" = fuzz ]; then
  packages+=(clang-14 libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
