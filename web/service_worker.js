// Keeps the page, its scripts and the engine, so a reload works with the web server gone. The cache's
// name changes with the files (make_site.mjs writes it), so a new build replaces the old files at once.
"use strict";

const CACHE = "kirune-@FILES_HASH@";
const FILES = ["./", "index.html", "kirune.css", "kirune.js", "engine.js", "kirune-worker.js", "kirune-engine.js",
  "kirune.wasm", "manifest.webmanifest", "kirune-32.png"];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith("kirune-") && n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The kept files first (a share link's address differs from index.html only in its query); anything
// else, such as a school server's /print, goes to the network as it would without this worker.
self.addEventListener("fetch", (event) => {
  if (event.request.method !== "GET") return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(event.request)));
});
