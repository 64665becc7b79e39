#!/usr/bin/env bash
# The HTTP download against a local server on 127.0.0.1 (nothing else is ever contacted): the
# request it sends, the body of a 200, a 404, a closed port, a body of exactly the maximum and one
# byte more, a connection that ends before its announced length, and misbehaving servers:
# redirects (a loop, chains, other schemes), bodies cut inside chunks, lengths past 32 bits, and
# servers that stall with the connection open. The server stops by itself after a few minutes.
# Usage: http.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
BUILD_DIR=$(cd "$1" && pwd)
SOURCE_DIR=$(cd "$2" && pwd)
EXE="$BUILD_DIR/tests/test_toolbox.exe"
WORK="$BUILD_DIR/host-http"
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
[ -f "$EXE" ] || { echo "FAIL: $EXE is not built"; exit 1; }
rm -rf "$WORK"
mkdir -p "$WORK"

cat >"$WORK/server.py" <<'PY'
import http.server, socketserver, sys, threading
log = open(sys.argv[1], "a")
events = open(sys.argv[3], "a")
hits = {}
class H(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a):
        pass
    def event(self, text):
        events.write(text + "\n")
        events.flush()
    def raw(self, data):
        self.wfile.write(data)
        self.wfile.flush()
        self.close_connection = True
    def wait_for_hangup(self, name):
        # Holds the connection open until the client gives up; bounded, so it ends by itself.
        self.connection.settimeout(60)
        try:
            while self.connection.recv(4096):
                pass
            self.event(name + ": client left")
        except OSError:
            self.event(name + ": client stayed")
        self.close_connection = True
    def do_GET(self):
        log.write(self.requestline + "\n" + str(self.headers) + "----\n")
        log.flush()
        p = self.path
        hits[p] = hits.get(p, 0) + 1
        v11 = self.request_version == "HTTP/1.1"
        if p.split("?")[0] == "/ok":
            self.reply(200, b"hello from the server")
        elif p.startswith("/size/"):
            self.reply(200, b"a" * int(p[6:]))
        elif p.startswith("/nolength/"):
            # No length announced: the body ends when the connection does.
            self.send_response(200)
            self.end_headers()
            self.wfile.write(b"c" * int(p[10:]))
            self.wfile.flush()
            self.close_connection = True
        elif p == "/caf%C3%A9?q=%C3%BC%20":
            self.reply(200, b"escaped")
        elif p == "/nostatus":
            self.raw(b"garbage, no status line\r\n\r\nnot a body")
        elif p == "/headcut":
            self.raw(b"HTTP/1.0 200 OK\r\nContent-Le")
        elif p == "/long":
            self.raw(b"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n0123456789")
        elif p == "/twolengths":
            self.raw(b"HTTP/1.0 200 OK\r\nContent-Length: 5\r\nContent-Length: 20\r\n\r\n0123456789")
        elif p.startswith("/longplace/"):
            self.raw(b"HTTP/1.0 302 Found\r\nLocation: /ok?%s\r\nContent-Length: 0\r\n\r\n" % (b"a" * int(p[11:])))
        elif p == "/utf8place":
            # The place as UTF-8 bytes, unescaped, as servers send it.
            self.raw(b"HTTP/1.0 302 Found\r\nLocation: /caf\xc3\xa9\xe2\x82\xac\r\nContent-Length: 0\r\n\r\n")
        elif p == "/caf%C3%A9%E2%82%AC":
            self.reply(200, b"escaped")
        elif p == "/badstatus":
            self.raw(b"HTTP/1.1 2x0 OK\r\nContent-Length: 4\r\n\r\nbody")
        elif p == "/short":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"b" * 50)
            self.wfile.flush()
            self.close_connection = True
        elif p == "/loop":
            # Redirects to itself; gives up on its own after 50 rounds.
            if hits[p] > 50:
                self.reply(404, b"enough")
            else:
                self.send_response(302)
                self.send_header("Location", "/loop")
                self.send_header("Content-Length", "0")
                self.end_headers()
        elif p.startswith("/redir/"):
            # n + 1 redirects to /ok, of every kind, by absolute and relative places.
            n = int(p.split("?")[0].split("/")[2])
            code = (301, 302, 303, 307, 308)[n % 5]
            target = "/ok" if n == 0 else ("/redir/%d" % (n - 1) if n % 2 else
                                           "http://127.0.0.1:%d/redir/%d?x=1#part" % (self.server.server_address[1], n - 1))
            self.send_response(code)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif p == "/toftp":
            self.send_response(302)
            self.send_header("Location", "ftp://127.0.0.1/file")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif p == "/chunkcut":
            # Cut inside a chunk: chunked to a client asking for 1.1, an announced length otherwise.
            self.raw(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n0123456789" if v11 else
                     b"HTTP/1.0 200 OK\r\nContent-Length: 16\r\n\r\n0123456789")
        elif p == "/chunknoend":
            # Cut before the closing chunk.
            self.raw(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nA\r\n0123456789\r\n" if v11 else
                     b"HTTP/1.0 200 OK\r\nContent-Length: 20\r\n\r\n0123456789")
        elif p == "/chunkwhole":
            self.raw(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nA\r\n0123456789\r\n0\r\n\r\n" if v11 else
                     b"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n0123456789")
        elif p == "/chunkalways":
            # Chunked though the client did not ask for it: its end cannot be checked.
            self.raw(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nA\r\n0123456789\r\n0\r\n\r\n")
        elif p == "/huge":
            # 2^32 + 10 announced, 20 sent.
            self.raw(b"HTTP/1.0 200 OK\r\nContent-Length: 4294967306\r\n\r\n" + b"h" * 20)
        elif p == "/badlength":
            self.raw(b"HTTP/1.0 200 OK\r\nContent-Length: 12abc\r\n\r\n" + b"l" * 12)
        elif p == "/stall":
            self.wait_for_hangup("stall")
        elif p == "/half":
            self.wfile.write(b"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n" + b"s" * 50)
            self.wfile.flush()
            self.wait_for_hangup("half")
        elif p == "/slow":
            # Pieces slower than the whole idle limit, each well within it.
            self.wfile.write(b"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n")
            for ch in b"slow!":
                self.wfile.flush()
                threading.Event().wait(1.0)
                self.wfile.write(bytes([ch]))
            self.wfile.flush()
            self.close_connection = True
        else:
            self.reply(404, b"not here")
    def reply(self, code, body):
        self.send_response(code)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
socketserver.TCPServer.allow_reuse_address = True
srv = socketserver.TCPServer(("127.0.0.1", 0), H)
open(sys.argv[2], "w").write(str(srv.server_address[1]))
threading.Timer(600, srv.shutdown).start()
srv.serve_forever()
PY
python3 "$WORK/server.py" "$WORK/requests.log" "$WORK/port" "$WORK/events.log" </dev/null >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null' EXIT
for _ in $(seq 50); do [ -s "$WORK/port" ] && break; sleep 0.1; done
[ -s "$WORK/port" ] || { echo "FAIL: the local server did not start"; exit 1; }
PORT=$(cat "$WORK/port")
# A port nobody listens on: bound and released again.
CLOSED=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')

nfail=0
get() {  # get MAX PATH [IDLE]: OUT gets the child's output
    # The child always prints its result line: no output at all is a launch Wine failed before the
    # program ran (seen now and then with many programs starting at once), so it is tried again.
    for _ in 1 2 3; do
        OUT=$("$SOURCE_DIR/scripts/wine-run.sh" "$BUILD_DIR" "$EXE" --corlith-child=httpget "$1 ${3:-0} $2" 2>/dev/null)
        [ -n "$OUT" ] && break
    done
}
expect() {  # expect DESCRIPTION TEXT: the output holds the text
    if grep -qF -- "$2" <<<"$OUT"; then :; else nfail=$((nfail + 1)); echo "FAIL: $1: no '$2' in:"; echo "$OUT"; fi
}

get 1000 "http://127.0.0.1:$PORT/ok"
expect "200" "rc=1 status=200 cb=21 cut=0 err="
expect "200 body" "hello from the server"
expect "200 terminated" "terminated=1"
grep -qF "User-Agent: Corlith/4.0" "$WORK/requests.log" || { nfail=$((nfail + 1)); echo "FAIL: user agent"; cat "$WORK/requests.log"; }
grep -qF "Accept: */*" "$WORK/requests.log" || { nfail=$((nfail + 1)); echo "FAIL: accept header"; }
grep -qiF "Pragma: no-cache" "$WORK/requests.log" || { nfail=$((nfail + 1)); echo "FAIL: no-cache pragma"; }
grep -qF "Host: 127.0.0.1:$PORT" "$WORK/requests.log" || { nfail=$((nfail + 1)); echo "FAIL: host header"; }

# Text outside ASCII goes as UTF-8, escaped.
LC_ALL=C.UTF-8 get 1000 "http://127.0.0.1:$PORT/café?q=ü "
expect "UTF-8 path" "rc=1 status=200 cb=7 cut=0 err="

get 1000 "http://127.0.0.1:$PORT/missing"
expect "404" "rc=0 status=404 cb=0 cut=0 err=HTTP Error: 404."

get 1000 "http://127.0.0.1:$CLOSED/ok"
expect "closed port" "rc=0 status=0 cb=0 cut=0 err=InternetOpenUrl failed."

get 5000 "http://127.0.0.1:$PORT/size/5000"
expect "exactly the maximum" "rc=1 status=200 cb=5000 cut=0"
get 5000 "http://127.0.0.1:$PORT/size/5001"
expect "one byte more" "rc=1 status=200 cb=5000 cut=1"
get 0 "http://127.0.0.1:$PORT/size/0"
expect "empty body" "rc=1 status=200 cb=0 cut=0"

get 0 "http://127.0.0.1:$PORT/size/1"
expect "nothing allowed" "rc=1 status=200 cb=0 cut=1"
get 100 "http://127.0.0.1:$PORT/nolength/5000"
expect "unannounced and long" "rc=1 status=200 cb=100 cut=1"
get 10000 "http://127.0.0.1:$PORT/nolength/5000"
expect "unannounced" "rc=1 status=200 cb=5000 cut=0"

get 1000 "http://127.0.0.1:$PORT/badstatus"
expect "damaged status" "rc=0 status="

# A reply without a status line, or cut inside its first header, is no answer; a body ends at
# its announced length.
for path in nostatus headcut; do
    get 1000 "http://127.0.0.1:$PORT/$path"
    expect "$path" "rc=0 status=0 cb=0 cut=0 err=HTTP Error: 0."
done
get 1000 "http://127.0.0.1:$PORT/long"
expect "longer than announced" "rc=1 status=200 cb=5 cut=0 err="

get 1000 "http://127.0.0.1:$PORT/short"
expect "short body" "rc=0 status=200 cb=0 cut=0 err=InternetReadFile failed."

# Redirects: a server sending the download to itself is left after the bounded number of rounds;
# a chain of that many arrives; a redirect to another scheme is not taken.
get 1000 "http://127.0.0.1:$PORT/loop"
expect "redirect loop" "rc=0 status=302 cb=0 cut=0 err=InternetOpenUrl failed."
nloop=$(grep -c "^GET /loop " "$WORK/requests.log")
[ "$nloop" -eq 11 ] || { nfail=$((nfail + 1)); echo "FAIL: redirect loop: $nloop requests, not 11"; }
get 1000 "http://127.0.0.1:$PORT/redir/9"
expect "ten redirects" "rc=1 status=200 cb=21 cut=0 err="
expect "ten redirects' body" "hello from the server"
grep -qF "GET /redir/5?x=1 HTTP" "$WORK/requests.log" || { nfail=$((nfail + 1)); echo "FAIL: redirect query or fragment"; }
get 1000 "http://127.0.0.1:$PORT/redir/10"
expect "eleven redirects" "rc=0 status=301 cb=0 cut=0 err=InternetOpenUrl failed."
get 1000 "http://127.0.0.1:$PORT/toftp"
expect "redirect to ftp" "rc=0 status=302 cb=0 cut=0 err=InternetOpenUrl failed."
# A long place is followed up to the system's URL limit and refused past it; a place sent as
# UTF-8 goes on as that UTF-8, escaped.
get 1000 "http://127.0.0.1:$PORT/longplace/1900"
expect "long place" "rc=1 status=200 cb=21 cut=0 err="
get 1000 "http://127.0.0.1:$PORT/longplace/2060"
expect "place past the limit" "rc=0 status=302 cb=0 cut=0 err=InternetOpenUrl failed."
get 1000 "http://127.0.0.1:$PORT/utf8place"
expect "UTF-8 place" "rc=1 status=200 cb=7 cut=0 err="

# Bodies whose end cannot be trusted fail; a whole one still arrives.
for path in chunkcut chunknoend chunkalways huge badlength twolengths; do
    get 1000 "http://127.0.0.1:$PORT/$path"
    expect "$path" "rc=0 status=200 cb=0 cut=0 err=InternetReadFile failed."
done
get 1000 "http://127.0.0.1:$PORT/chunkwhole"
expect "whole body" "rc=1 status=200 cb=10 cut=0 err="

cache_left() {  # cache_left NAME: lists the system's cache files named after NAME
    find "$BUILD_DIR/wine/prefix/drive_c/users" -path '*INetCache*' -name "$1\[*" 2>/dev/null
}
for name in half short; do cache_left $name | while read -r f; do rm -f "$f"; done; done

# Stalled servers keep their connection open; the download gives up after its idle limit and
# hangs up. A slow server whose every byte comes within the limit is waited for.
get 1000 "http://127.0.0.1:$PORT/stall" 1500
expect "stall before the reply" "rc=0 status=0 cb=0 cut=0 err=InternetOpenUrl failed."
get 1000 "http://127.0.0.1:$PORT/half" -1500
expect "stall inside the body" "rc=0 status=200 cb=0 cut=0 err=InternetReadFile failed."
for name in stall half; do
    grep -qF "$name: client left" "$WORK/events.log" || { nfail=$((nfail + 1)); echo "FAIL: $name: the download did not hang up"; cat "$WORK/events.log"; }
done
# With the cache allowed (the stall inside the body above, too), a failed download leaves no
# partial body in it.
get 1000 "http://127.0.0.1:$PORT/short" -30000
expect "short body, cached" "rc=0 status=200 cb=0 cut=0 err=InternetReadFile failed."
get 1000 "http://127.0.0.1:$PORT/ok" -30000
expect "cached" "rc=1 status=200 cb=21 cut=0 err="
[ -n "$(cache_left ok)" ] || { nfail=$((nfail + 1)); echo "FAIL: the cache kept no whole body, so it cannot show leftovers"; }
for name in half short; do
    [ -z "$(cache_left $name)" ] || { nfail=$((nfail + 1)); echo "FAIL: $name: left in the cache:"; cache_left $name; }
done
# The heap failing at each of the download's allocations in turn (through a chain of redirects):
# every attempt fails with "Low Memory" until one has all it needs and succeeds.
OUT=$("$SOURCE_DIR/scripts/wine-run.sh" "$BUILD_DIR" "$EXE" --corlith-child=httpfail "http://127.0.0.1:$PORT/redir/3" 2>/dev/null)
nbad=$(grep -c -v -e ' rc=0 .* err=Low Memory$' -e ' rc=1 status=200 cb=21 cut=0 err=$' <<<"$OUT")
if [ "$nbad" -ne 0 ] || [ "$(grep -c ' rc=0 ' <<<"$OUT")" -lt 5 ] || ! tail -n1 <<<"$OUT" | grep -qF ' rc=1 '; then
    nfail=$((nfail + 1)); echo "FAIL: failing allocations:"; echo "$OUT"
fi
get 1000 "http://127.0.0.1:$PORT/slow" 4000
expect "slow" "rc=1 status=200 cb=5 cut=0 err="

[ $nfail -eq 0 ] && echo "http: all checks passed"
exit $nfail
