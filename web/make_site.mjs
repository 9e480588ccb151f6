// Puts the browser build together: kirune-serve's page (server/page) with the engine beside it in a
// folder any web server can serve, and the same page as one file, kirune.html, that works from a disk.
// Usage: node make_site.mjs SOURCE_DIR ENGINE_DIR SITE_DIR
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { createHash } from "node:crypto";
import { join } from "node:path";

const [source, engineDir, site] = process.argv.slice(2);
const page = join(source, "server", "page");
const web = join(source, "web");
mkdirSync(site, { recursive: true });

const read = (path) => readFileSync(path, "utf8");
const files = {
  "kirune.css": read(join(page, "kirune.css")),
  "kirune.js": read(join(page, "kirune.js")),
  "engine.js": read(join(web, "engine.js")),
  "kirune-worker.js": read(join(web, "worker.js")),
  "kirune-engine.js": read(join(engineDir, "kirune-engine.js")),
  "manifest.webmanifest": read(join(web, "manifest.webmanifest")),
};
const wasm = readFileSync(join(engineDir, "kirune-engine.wasm"));
const icon = readFileSync(join(source, "packaging", "icons", "kirune-32.png"));

// The page's head names its style sheet and script; the folder adds the engine and the manifest.
const html = read(join(page, "index.html"));
const pageScript = '<script src="kirune.js" defer></script>';
const styleLink = '<link rel="stylesheet" href="kirune.css">';
for (const needed of [pageScript, styleLink]) {
  if (!html.includes(needed)) throw new Error(`index.html no longer holds ${needed}`);
}
const index = html.replace(pageScript,
  `<link rel="manifest" href="manifest.webmanifest">\n<script src="engine.js" defer></script>\n${pageScript}`);

const hash = createHash("sha256");
for (const text of Object.values(files)) hash.update(text);
hash.update(wasm).update(index);
const serviceWorker = read(join(web, "service_worker.js")).replace("@FILES_HASH@", hash.digest("hex").slice(0, 16));

for (const [name, text] of Object.entries(files)) writeFileSync(join(site, name), text);
writeFileSync(join(site, "service_worker.js"), serviceWorker);
writeFileSync(join(site, "kirune.wasm"), wasm);
writeFileSync(join(site, "kirune-32.png"), icon);
writeFileSync(join(site, "index.html"), index);

// One file: the style and the scripts inline, the worker's source (engine, wasm and worker) in a
// block the page hands to a worker of its own.
const inline = (text, what) => {
  if (/<\/script/i.test(text)) throw new Error(`${what} holds "</script", which would end its block early`);
  return text;
};
const workerSource = `const KIRUNE_WASM_BASE64 = "${wasm.toString("base64")}";\n` +
  `${files["kirune-engine.js"]}\n${files["kirune-worker.js"]}`;
const single = html
  .replace(styleLink, () => `<style>\n${files["kirune.css"]}</style>`)
  .replace(pageScript, () =>
    `<script type="text/plain" id="kirune-worker">${inline(workerSource, "the worker")}</script>\n` +
    `<script>\n${inline(files["engine.js"], "engine.js")}</script>\n` +
    `<script>\n${inline(files["kirune.js"], "kirune.js")}</script>`);
writeFileSync(join(site, "kirune.html"), single);
