# Sourced by the slim build scripts: unpacks a Debian source package in the current folder.
#   debian_source SOURCE DEV-PACKAGE
# unpacks SOURCE at the version of the installed DEV-PACKAGE (so that the slim build and the system's
# libraries are the same code), unless a SOURCE-* folder is already there, and sets debian_source_dir
# to that folder. When the system has no deb-src entry for its Debian release, it adds one
# (/etc/apt/sources.list.d/ravlune-deb-src.sources, the release's main, updates and security suites)
# and says so.

debian_source_add_entry() {
  local sudo=() name=${0##*/} list=/etc/apt/sources.list.d/ravlune-deb-src.sources codename
  grep -qrsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/ >/dev/null && return 0
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [[ -n $codename ]] || { echo "$name: no VERSION_CODENAME in /etc/os-release" >&2; return 1; }
  echo "$name: adding the Debian source entry $list for $codename (deb-src of main, updates, security)"
  "${sudo[@]}" tee "$list" >/dev/null <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: $codename-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  "${sudo[@]}" apt-get update -q
}

debian_source() {
  local source=$1 dev=$2 version
  debian_source_dir=$(find . -maxdepth 1 -type d -name "$source-*" | head -n 1)
  [[ -n $debian_source_dir ]] && return 0
  debian_source_add_entry
  version=$(dpkg-query -W -f='${source:Version}' "$dev" 2>/dev/null || true)
  if [[ -n $version ]]; then apt-get source -q "$source=$version" || apt-get source -q "$source"; else apt-get source -q "$source"; fi
  debian_source_dir=$(find . -maxdepth 1 -type d -name "$source-*" | head -n 1)
  [[ -n $debian_source_dir ]] || { echo "${0##*/}: apt-get source $source unpacked nothing" >&2; return 1; }
}
