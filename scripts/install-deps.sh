#!/usr/bin/env bash
# install-deps.sh — installs every build and test dependency from Debian packages.
# Idempotent: packages already present are left alone; safe to run on every CI start.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build ccache pkg-config git
  libpoco-dev
  libboost-dev
  librapidxml-dev
  libsqlite3-dev sqlite3
  libgtest-dev libgmock-dev googletest
  libbenchmark-dev
  libspdlog-dev
  libssl-dev openssl
  libicu-dev unicode-data
  openjdk-17-jdk-headless
  libxerces-c-dev
  libperl-dev
  zlib1g-dev gzip python3-cryptography
  libmsi-dev libglib2.0-dev msitools wixl
  libgcab-dev
  python3
  python3-aiosmtpd python3-pyftpdlib openssh-server libssh2-1-dev
  unzip zip
  libwxgtk3.2-dev xvfb xauth xdotool
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
