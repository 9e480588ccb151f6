// The browser's own sheet engine (WebAssembly, on a worker) for the page in kirune.js: present in the
// folder of the browser build and in kirune.html, absent where kirune-serve serves the page alone.
"use strict";

(() => {
  // kirune.html carries the worker's source (engine and wasm included) in the page itself.
  const inline = document.getElementById("kirune-worker");
  let worker = null;
  let next = 1;
  const waiting = new Map();

  function start() {
    if (worker) return worker;
    worker = inline
      ? new Worker(URL.createObjectURL(new Blob([inline.textContent], { type: "text/javascript" })))
      : new Worker("kirune-worker.js");
    worker.onmessage = (event) => {
      const answer = event.data;
      const asked = waiting.get(answer.id);
      if (!asked) return;
      if (answer.done !== undefined && answer.status === undefined) {
        if (asked.onProgress) asked.onProgress(answer.done, answer.total);
        return;
      }
      waiting.delete(answer.id);
      if (answer.status === 200) asked.resolve(answer);
      else asked.reject(new Error(answer.message));
    };
    worker.onerror = (event) => {
      for (const asked of waiting.values()) asked.reject(new Error(`作れませんでした: ${event.message || "worker"}`));
      waiting.clear();
    };
    return worker;
  }

  function ask(message, onProgress) {
    return new Promise((resolve, reject) => {
      const id = next++;
      waiting.set(id, { resolve, reject, onProgress });
      start().postMessage({ id, ...message });
    });
  }

  window.kiruneEngine = {
    /// The preset table, as kirune-serve's /api/presets gives it, with `maxSheets` as the limit.
    presets: (maxSheets) => ask({ kind: "presets", maxSheets }).then((a) => JSON.parse(a.json)),
    /// The PDF of a /sheets.pdf query, as a Uint8Array; rejected with kirune-serve's message.
    sheetsPdf: (query, maxSheets, onProgress) =>
      ask({ kind: "pdf", query: String(query), maxSheets }, onProgress).then((a) => a.pdf),
  };

  // Offline after one visit: the folder's files kept by a service worker, where the browser allows one
  // (https, or localhost). The one-file page needs none, nor kirune-serve's, which keeps no worker.
  const served = document.querySelector('meta[name="kirune-serve"]') !== null;
  if (!inline && !served && "serviceWorker" in navigator && window.isSecureContext) {
    navigator.serviceWorker.register("service_worker.js").catch(() => {});
  }
})();
