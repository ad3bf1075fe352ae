#!/usr/bin/env bash
# The fake Facebook server program's controls, driven with curl: a held upload is recorded and answered only
# after SIGUSR1, and the log says each step and the photo stored; an album made late is made after the client
# gave up; a held body is not recorded before the release; a body sent
# slowly, over seconds, is read whole; --no-album takes
# an album out of the album query's answer, --more-photos adds photos to one; SIGUSR2 makes the photo host hang and a second one ends that;
# --hanging-photo-host puts every other photo on a second host that never answers.
#
#   fake_facebook_server_test.sh FAKE_FACEBOOK_SERVER
#
# Every wait is on a line of the server's log, bounded so that a hang fails naming what did not come.
set -u
server=$1
command -v curl >/dev/null || { echo "SKIP: curl is missing"; exit 77; }
work=$(mktemp -d "$(dirname "$server")/fake_facebook_server_test.XXXXXX")
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
}
trap cleanup EXIT

# start NAME ARGS...: the server with ARGS, its log in NAME.log; api holds its address.
start() {
  log="$work/$1.log"
  shift
  "$server" "$@" >"$log" 2>&1 &
  server_pid=$!
  pids+=("$server_pid")
  said "^login " || return 1
  api=$(sed -n 's/^api //p' "$log")
}
# said PATTERN: waits until the log has a line matching PATTERN (60 s without it fails).
said() {
  local limit=$((SECONDS + 60))
  until grep -q -- "$1" "$log"; do
    [ $SECONDS -lt $limit ] || { fail "no line \"$1\" in $(basename "$log"): $(tr '\n' '|' <"$log")"; return 1; }
    sleep 0.05
  done
}
upload() {  # upload OUT: an upload of a small file in the background (curl's pid in upload_pid)
  head -c 300000 /dev/urandom >"$work/photo.jpg"
  curl -s -o "$1" -F method=facebook.photos.upload -F aid=13 -F "image=@$work/photo.jpg;type=image/jpeg" \
    "$api/facebook.photos.upload" &
  upload_pid=$!
  pids+=("$upload_pid")
}

# A held answer: recorded, not answered until released.
start answer --hold facebook.photos.upload answer
upload "$work/answer.out"
said "^held facebook.photos.upload 1$" && said "^call facebook.photos.upload aid=13 image=300000B$"
grep -q "^ended facebook.photos.upload" "$log" && fail "the held upload was answered before the release"
kill -USR1 "$server_pid"
said "^released$" && said "^ended facebook.photos.upload 1$"
wait "$upload_pid"
grep -q '"pid"' "$work/answer.out" || fail "the released upload got no photo: $(cat "$work/answer.out")"
said "^stored photo 990 aid=13$"

# An album made late: the caller gives up after half a second, and the server makes the album at 5 s all the same.
start late --no-album 13 --fail Photos.createAlbum delay:5000
curl -s -o /dev/null --max-time 0.5 -F method=Photos.createAlbum -F "name=Ombrix Lumavista Show Photos" \
  "$api/Photos.createAlbum"
said "^call Photos.createAlbum name=Ombrix Lumavista Show Photos$"
grep -q "^made album" "$log" && fail "the album was made before its delay"
said "^made album 99 Ombrix Lumavista Show Photos$"

# A held body: nothing is recorded until released.
start body --hold facebook.photos.upload body
upload "$work/body.out"
said "^held facebook.photos.upload 1$"
grep -q "^call " "$log" && fail "a call was recorded while its body was held"
kill -USR1 "$server_pid"
said "^call facebook.photos.upload aid=13 image=300000B$" && said "^ended facebook.photos.upload 1$"
wait "$upload_pid"

# A body sent slowly (8 KiB a second: about 8 s for its 64 KiB) is read whole and answered.
head -c 65536 /dev/urandom >"$work/slow.jpg"
start slow
curl -s -o "$work/slow.out" --limit-rate 8k -F method=facebook.photos.upload -F aid=13 \
  -F "image=@$work/slow.jpg;type=image/jpeg" "$api/facebook.photos.upload"
said "^call facebook.photos.upload aid=13 image=65536B$"
grep -q '"pid"' "$work/slow.out" || fail "the slowly sent upload got no photo: $(cat "$work/slow.out")"

# No own album, photos added, and a photo host that hangs until healed.
start host --no-album 13 --more-photos 3
photos=$(curl -s -F method=facebook.fql.query -F "query=select pid from photo where aid in ('11')" \
  "$api/facebook.fql.query")
[[ "$photos" == *'"1002"'* && "$photos" == *'"101"'* ]] || fail "the photos added to album 11 are not in it: $photos"
albums=$(curl -s -F method=facebook.fql.query -F "query=select aid, name from album where owner = 1001" \
  "$api/facebook.fql.query")
case "$albums" in
  *Summer*) [[ "$albums" == *'"13"'* ]] && fail "album 13 is still in the answer: $albums" ;;
  *) fail "the album query did not answer with the other albums: $albums" ;;
esac
kill -USR2 "$server_pid"
said "^images hang$"
curl -s -o "$work/photo.out" "${api%/api}/img/101.jpg" &
image_pid=$!
pids+=("$image_pid")
said "^images asked 1 answered 0$"
kill -USR2 "$server_pid"
said "^images heal$" && said "^images asked 1 answered 1$"
wait "$image_pid"
[ -s "$work/photo.out" ] || fail "the photo held by the hanging host never came"

# A second photo host that hangs: every other photo of the tables on it (101 first), the others where they were.
start hanging --hanging-photo-host
photos=$(curl -s -F method=facebook.fql.query -F "query=select pid from photo where aid in ('11')" \
  "$api/facebook.fql.query")
first=$(printf '%s' "$photos" | python3 -c 'import json, sys; print({p["pid"]: p["src_big"] for p in json.load(sys.stdin)}["101"])')
second=$(printf '%s' "$photos" | python3 -c 'import json, sys; print({p["pid"]: p["src_big"] for p in json.load(sys.stdin)}["102"])')
[[ "$second" == "${api%/api}/img/102.jpg" ]] || fail "photo 102 is not on the server itself: $second"
if [[ "$first" == "${api%/api}/"* || "$first" != http://127.0.0.1:*/img/101.jpg ]]; then
  fail "photo 101 is not on a second host: $first"
else
  # Taken (the connection is made) and never answered: only the client's limit ends the request.
  curl -s -o /dev/null --max-time 1 "$first"
  status=$?
  [ "$status" -eq 28 ] || fail "the second host's photo request ended with curl status $status, not a timeout"
fi

if [ "$failures" -eq 0 ]; then
  rm -rf "$work"
  echo "fake_facebook_server: all checks passed"
fi
exit $((failures > 0))
