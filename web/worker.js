// The sheet engine on a thread of its own, so the page stays responsive while a long run is drawn.
// In the folder the engine's script and kirune.wasm sit beside this one; in kirune.html this source is
// preceded by the engine's script and the wasm itself (KIRUNE_WASM_BASE64).
"use strict";

let ready = null;

function wasmBytes() {
  if (typeof KIRUNE_WASM_BASE64 === "string") {
    return Promise.resolve(Uint8Array.from(atob(KIRUNE_WASM_BASE64), (c) => c.charCodeAt(0)));
  }
  return fetch("kirune.wasm").then((res) => {
    if (!res.ok) throw new Error(`kirune.wasm: ${res.status}`);
    return res.arrayBuffer();
  }).then((b) => new Uint8Array(b));
}

function engine() {
  if (!ready) {
    ready = (async () => {
      if (typeof createKiruneEngine === "undefined") importScripts("kirune-engine.js");
      const hooks = { onDocument: null };
      const module = await createKiruneEngine({
        wasmBinary: await wasmBytes(),
        onDocument: (done, total) => { if (hooks.onDocument) hooks.onDocument(done, total); },
      });
      return { module, hooks };
    })();
  }
  return ready;
}

function withString(module, text, call) {
  const size = module.lengthBytesUTF8(text) + 1;
  const at = module._malloc(size);
  module.stringToUTF8(text, at, size);
  try {
    return call(at);
  } finally {
    module._free(at);
  }
}

function resultBytes(module) {
  const at = module._kirune_result_data();
  return module.HEAPU8.slice(at, at + module._kirune_result_size());
}

self.onmessage = async (event) => {
  const { id, kind, query, maxSheets } = event.data;
  try {
    const { module, hooks } = await engine();
    if (kind === "presets") {
      postMessage({ id, status: 200, json: module.UTF8ToString(module._kirune_presets_json(maxSheets)) });
      return;
    }
    hooks.onDocument = (done, total) => postMessage({ id, done, total });
    let status;
    try {
      status = withString(module, String(query), (at) => module._kirune_sheets_pdf(at, maxSheets));
    } finally {
      hooks.onDocument = null;
    }
    const bytes = resultBytes(module);
    if (status === 200) postMessage({ id, status, pdf: bytes }, [bytes.buffer]);
    else postMessage({ id, status, message: new TextDecoder().decode(bytes) });
  } catch (e) {
    postMessage({ id, status: 500, message: `作れませんでした: ${e && e.message ? e.message : e}` });
  }
};
