#!/usr/bin/env bash
# KLY in a web page.
#   bash scripts/web.sh build   installs what is missing, builds the page into build-web/site/
#                               (index.html beside kly.js and kly.wasm, the manifest and the
#                               service worker): a static folder any web server can host; nothing
#                               is fetched from elsewhere at run time
#   bash scripts/web.sh         builds it and serves it on 127.0.0.1, on the port it prints
#                               (KLY_WEB_PORT chooses one; 0, the default, takes a free one)
# The build uses Debian's emscripten; ccache is used when it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."

command=${1:-serve}
case "$command" in
  build | serve) ;;
  *)
    echo "usage: scripts/web.sh [build]" >&2
    exit 2
    ;;
esac

[ -n "${KLY_WEB_SKIP_DEPS:-}" ] || bash scripts/install-deps.sh

# Debian's emscripten finds acorn and its other node modules through NODE_PATH.
export NODE_PATH=/usr/share/nodejs:/usr/lib/nodejs${NODE_PATH:+:$NODE_PATH}

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
site=$PWD/build-web/site
emcmake cmake -S . -B build-web/cmake -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
  -DKLY_WEB_SITE_DIR="$site" >/dev/null
nice cmake --build build-web/cmake --target kly-web-site -j"$(nproc)"
echo "web: the page is in $site"

if [ "$command" = serve ]; then
  exec python3 - "$site" "${KLY_WEB_PORT:-0}" <<'PY'
import functools, http.server, sys
site, port = sys.argv[1], int(sys.argv[2])
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=site)
http.server.SimpleHTTPRequestHandler.extensions_map[".wasm"] = "application/wasm"
http.server.SimpleHTTPRequestHandler.extensions_map[".webmanifest"] = "application/manifest+json"
with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
    print(f"web: KLY is at http://127.0.0.1:{server.server_address[1]}/ (Ctrl-C stops)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
PY
fi
