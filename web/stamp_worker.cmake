# Writes the service worker into the site with the build's version: a digest of the page's files,
# so every change of the page or the program gives the worker a new cache.
#   cmake -DSITE=DIR -DWORKER=web/kly_worker.js -P stamp_worker.cmake
set(_all "")
foreach(_f index.html kly_page.js kly_page.css kly.js kly.wasm kly.webmanifest kly_icon.svg)
  file(SHA256 ${SITE}/${_f} _h)
  string(APPEND _all "${_h}")
endforeach()
string(SHA256 _digest "${_all}")
string(SUBSTRING "${_digest}" 0 16 KLY_WEB_VERSION)
configure_file(${WORKER} ${SITE}/kly_worker.js @ONLY)
