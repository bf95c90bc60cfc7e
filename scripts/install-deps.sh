#!/bin/sh
# Installs the Debian packages the build needs, when they are missing.
set -e
PKGS="cmake make g++ pkg-config liblcms2-dev libfreetype-dev fonts-dejavu-core libpng-dev libgtest-dev libgmock-dev libbenchmark-dev"
missing=""
for p in $PKGS; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends $missing
