// The page's service worker: the page's files are kept in a cache named after the build, so KLY
// starts without a network after its first visit. Each file is asked of the network first (an
// updated site is taken at the next start) and from the cache when there is no network; the
// notebooks live in IndexedDB and are never touched here. A new build's worker fills its own
// cache and deletes the older ones.
'use strict';

const kVersion = '@KLY_WEB_VERSION@';
const kCache = 'kly-' + kVersion;
const kFiles = ['./', 'index.html', 'kly_page.js', 'kly_page.css', 'kly.js', 'kly.wasm',
                'kly.webmanifest', 'kly_icon.svg'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache)
                      .then((cache) => cache.addAll(kFiles.map((f) => new Request(f, {cache: 'reload'}))))
                      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
                      .then((names) => Promise.all(names.filter((n) => n.startsWith('kly-') && n !== kCache)
                                                       .map((n) => caches.delete(n))))
                      .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    try {
      const response = await fetch(request, {cache: 'no-cache'});
      if (response.ok) await cache.put(request, response.clone());
      return response;
    } catch (e) {
      const kept = await cache.match(request, {ignoreSearch: true});
      if (kept) return kept;
      throw e;
    }
  })());
});
