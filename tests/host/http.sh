#!/usr/bin/env bash
# The HTTP download against a local server on 127.0.0.1 (nothing else is ever contacted): the
# request it sends, the body of a 200, a 404, a closed port, a body of exactly the maximum and one
# byte more, and a connection that ends before its announced length.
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
import http.server, socketserver, sys
log = open(sys.argv[1], "a")
class H(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a):
        pass
    def do_GET(self):
        log.write(self.requestline + "\n" + str(self.headers) + "----\n")
        log.flush()
        p = self.path
        if p == "/ok":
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
        elif p == "/badstatus":
            self.wfile.write(b"HTTP/1.1 2x0 OK\r\nContent-Length: 4\r\n\r\nbody")
            self.close_connection = True
        elif p == "/short":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"b" * 50)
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
srv.serve_forever()
PY
python3 "$WORK/server.py" "$WORK/requests.log" "$WORK/port" </dev/null >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null' EXIT
for _ in $(seq 50); do [ -s "$WORK/port" ] && break; sleep 0.1; done
[ -s "$WORK/port" ] || { echo "FAIL: the local server did not start"; exit 1; }
PORT=$(cat "$WORK/port")
# A port nobody listens on: bound and released again.
CLOSED=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')

nfail=0
get() {  # get MAX PATH: OUT gets the child's output
    OUT=$("$SOURCE_DIR/scripts/wine-run.sh" "$BUILD_DIR" "$EXE" --corlith-child=httpget "$1 $2" 2>/dev/null)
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

get 1000 "http://127.0.0.1:$PORT/short"
expect "short body" "rc=0 status=200 cb=0 cut=0 err=InternetReadFile failed."

[ $nfail -eq 0 ] && echo "http: all checks passed"
exit $nfail
