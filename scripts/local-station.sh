# Sourced by scripts/demo and bench/compare/run: a local Icecast station on 127.0.0.1 fed by ffmpeg
# with a generated tone, whose title changes every few seconds.
#   station_start FOLDER [TITLE_SECONDS]   sets STATION_URL and STATION_PIDS; returns 1 on failure
#   station_stop                           ends what station_start started

STATION_PIDS=()

# One HTTP/1.0 request to the station's server; prints the status line.
station_request() { # path [basic-auth]
  local headers=""
  if [[ -n ${2:-} ]]; then headers="Authorization: Basic $2"$'\r\n'; fi
  exec 3<>"/dev/tcp/127.0.0.1/$STATION_PORT" || return 1
  printf 'GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\n%s\r\n' "$1" "$headers" >&3
  local line
  IFS= read -r -t 5 line <&3 || line=""
  exec 3>&-
  printf '%s\n' "$line"
}

station_wait_for() { # status-pattern path
  for _ in $(seq 100); do
    [[ $(station_request "$2" 2>/dev/null) == $1 ]] && return 0
    sleep 0.2
  done
  return 1
}

station_start() { # folder [title-seconds]
  local folder=$1 every=${2:-8}
  local source_pw=localsource admin_pw=localadmin mount=/demo.mp3
  mkdir -p "$folder"
  chmod 755 "$folder"
  STATION_PORT=$((18000 + RANDOM % 2000))
  while (exec 3<>"/dev/tcp/127.0.0.1/$STATION_PORT") 2>/dev/null; do STATION_PORT=$((STATION_PORT + 1)); done
  # icecast2 refuses to run as root: it then drops to nobody, which must be able to write its logs.
  local owner=""
  if [[ $(id -u) -eq 0 ]]; then
    owner="<changeowner><user>nobody</user><group>$(id -gn nobody)</group></changeowner>"
    chown nobody "$folder"
  fi
  local share=/usr/share/icecast2
  [[ -d $share/admin ]] || share=/etc/icecast2
  cat >"$folder/icecast.xml" <<XML
<icecast>
  <location>local</location><admin>local@localhost</admin>
  <limits><clients>40</clients><sources>2</sources><source-timeout>10</source-timeout></limits>
  <authentication><source-password>$source_pw</source-password><admin-user>admin</admin-user><admin-password>$admin_pw</admin-password></authentication>
  <hostname>127.0.0.1</hostname>
  <listen-socket><port>$STATION_PORT</port><bind-address>127.0.0.1</bind-address></listen-socket>
  <fileserve>1</fileserve>
  <paths><basedir>$folder</basedir><logdir>$folder</logdir><webroot>$share/web</webroot><adminroot>$share/admin</adminroot></paths>
  <logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog><loglevel>2</loglevel></logging>
  <security><chroot>0</chroot>$owner</security>
</icecast>
XML
  icecast2 -c "$folder/icecast.xml" >"$folder/icecast.out" 2>&1 </dev/null &
  STATION_PIDS+=($!)
  if ! station_wait_for "HTTP/*" /; then
    echo "icecast2 did not start; logs in $folder" >&2
    return 1
  fi
  ffmpeg -nostdin -hide_banner -loglevel error -re \
    -f lavfi -i "sine=frequency=330:sample_rate=44100,tremolo=f=0.5:d=0.6" -ac 2 \
    -c:a libmp3lame -b:a 128k -content_type audio/mpeg \
    -ice_name "Ravlune Demo Radio" -ice_url "http://127.0.0.1:$STATION_PORT/" \
    -f mp3 "icecast://source:$source_pw@127.0.0.1:$STATION_PORT$mount" >"$folder/ffmpeg.log" 2>&1 </dev/null &
  STATION_PIDS+=($!)
  if ! station_wait_for "* 200 *" "$mount"; then
    echo "the local station did not come up; logs in $folder" >&2
    return 1
  fi
  STATION_URL="http://127.0.0.1:$STATION_PORT$mount"

  local auth
  auth=$(printf 'admin:%s' "$admin_pw" | base64)
  (
    n=1
    while :; do
      song=$(printf '%s' "Demo Artist - Tone number $n" | od -An -tx1 -v | tr -d ' \n' | sed 's/../%&/g')
      station_request "/admin/metadata?mount=$mount&mode=updinfo&song=$song" "$auth" >/dev/null || true
      sleep "$every"
      n=$((n + 1))
    done
  ) </dev/null &
  STATION_PIDS+=($!)
}

station_stop() {
  for p in "${STATION_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${STATION_PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  STATION_PIDS=()
}
