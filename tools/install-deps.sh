#!/bin/sh
# Installs the Debian packages named as arguments that are not installed yet.
# Does nothing when all are present; never prompts.
missing=""
for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0
echo "Installing missing packages:$missing"
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q </dev/null || exit 1
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing </dev/null || exit 1
