// The browser build's page in Debian's Chromium: kirune.html opened from the disk draws the window's
// presets and makes, with no request at all, the PDF kirune-serve makes of the same query; the folder
// served over http keeps working from its service worker once the server is gone; kirune-serve with the
// folder beside it (--web) hands out the engine and the page draws every PDF itself, on any paper,
// asking the server for no /sheets.pdf; axe-core finds nothing serious.
// Usage: node page_test.mjs SITE_DIR KIRUNE_SERVE
import { spawn } from "node:child_process";
import { createServer } from "node:http";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { extname, join, normalize } from "node:path";
import { pathToFileURL } from "node:url";
import assert from "node:assert/strict";

const [site, serveBin] = process.argv.slice(2);
const require = createRequire(join(process.cwd(), "noop.js"));
const fromTests = (name) => require.resolve(name, { paths: [process.env.KIRUNE_NODE_MODULES] });
const puppeteer = (await import(pathToFileURL(fromTests("puppeteer-core")).href)).default;
const axeSource = readFileSync(fromTests("axe-core/axe.min.js"), "utf8");
setTimeout(() => { console.error("web page test: out of time"); process.exit(1); }, 150000).unref();

// kirune-serve and its address; its log (standard error, one line a request) gathered in `log`.
function startServer(extra, log) {
  const child = spawn(serveBin, ["--listen", "127.0.0.1:0", "--workers", "1", ...extra], {
    env: { ...process.env, QT_QPA_PLATFORM: "offscreen", SOURCE_DATE_EPOCH: "" },
    stdio: ["ignore", "pipe", log ? "pipe" : "inherit"],
  });
  if (log) child.stderr.on("data", (d) => log.push(...String(d).split("\n").filter(Boolean)));
  const base = new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) resolve(`http://127.0.0.1:${m[1]}`);
    });
    child.on("exit", (code) => reject(new Error(`kirune-serve ended: ${code}`)));
  });
  return { child, base };
}
const started = startServer(["--web", "none"]);
const server = started.child;
const serverBase = await started.base;
async function fromServer(query) {
  const res = await fetch(`${serverBase}/sheets.pdf?${query}`);
  return { status: res.status, bytes: Buffer.from(await res.arrayBuffer()) };
}

const browser = await puppeteer.launch({
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--no-proxy-server"],
});
let stage = "start";
const base64 = async (page, expression) => Buffer.from(await page.evaluate(expression), "base64");
const bytesOf = (u8) => {
  let s = "";
  for (let i = 0; i < u8.length; i += 0x8000) s += String.fromCharCode(...u8.subarray(i, i + 0x8000));
  return btoa(s);
};
let statics = null;
let withEngine = null;
try {
  stage = "file";
  const page = await browser.newPage();
  const requests = [];
  page.on("request", (r) => { if (!/^(file|blob|data):/.test(r.url())) requests.push(r.url()); });
  await page.goto(`${pathToFileURL(join(site, "kirune.html")).href}?seed=4242`);
  await page.waitForSelector("body[data-ready]", { timeout: 30000 });
  assert.equal(await page.$$eval("button.preset", (b) => b.length), 159);
  assert.equal(await page.$eval("#destination", (f) => f.hidden), true, "no printer without a server");

  stage = "click";
  await page.click("#answers");
  // The PDF's tab (a page at a blob: address; the engine's worker has one too), which takes the front:
  // the status is polled by time, as a page behind it draws no frames.
  const opened = browser.waitForTarget((t) => t.type() === "page" && t.url().startsWith("blob:"), { timeout: 30000 });
  await page.click("#BitBtn13");
  await opened;
  await page.waitForFunction(() => document.getElementById("said").textContent.endsWith("PDF を開きました"),
    { polling: 100 });
  const again = await page.$eval("#again", (a) => a.href);
  assert.match(again, /^blob:/);
  const made = await base64(page, `fetch(${JSON.stringify(again)}).then((r) => r.arrayBuffer())
    .then((b) => (${bytesOf.toString()})(new Uint8Array(b)))`);
  const query = await page.evaluate(() => `preset=BitBtn13&${settingsParams()}&seed=4242`);
  const served = await fromServer(query);
  assert.equal(served.status, 200);
  assert.ok(made.equals(served.bytes), "the page's PDF differs from kirune-serve's");

  stage = "contract";
  // window.kirune.sheetsPdf takes the query of /sheets.pdf; a refusal has the server's words.
  const direct = await base64(page, `window.kirune.sheetsPdf("preset=BitBtn26&rows=3,7&seed=9")
    .then((b) => (${bytesOf.toString()})(b))`);
  assert.ok(direct.equals((await fromServer("preset=BitBtn26&rows=3,7&seed=9")).bytes));
  for (const bad of ["preset=BitBtn26&rows=none", "preset=Nope", "sheets=1000&preset=BitBtn13"]) {
    const said = await page.evaluate((q) => window.kirune.sheetsPdf(q).then(() => "made", (e) => e.message), bad);
    assert.equal(said, (await fromServer(bad)).bytes.toString().trim(), bad);
  }
  assert.deepEqual(requests, [], "kirune.html asked the network");

  stage = "long run";
  // 100 sheets are drawn in the worker: the page keeps running meanwhile and shows how far the run is
  // (a run on the page's own thread would change nothing between the click and the end). Every change
  // of the status line is noted in the page as it happens.
  await page.$eval("#sheets", (input) => { input.value = "100"; input.dispatchEvent(new Event("input")); input.dispatchEvent(new Event("change")); });
  await page.evaluate(() => {
    window.seenSteps = [];
    const said = document.getElementById("said");
    new MutationObserver(() => {
      const step = /(\d+)\/(\d+)$/.exec(said.textContent);
      if (step) window.seenSteps.push([Number(step[1]), Number(step[2])]);
    }).observe(said, { childList: true, characterData: true, subtree: true });
  });
  await page.bringToFront();
  await page.click("#BitBtn13");
  await page.waitForFunction(() => /：100 枚.* PDF (を開きました|ができました)$/.test(document.getElementById("said").textContent),
    { polling: 50, timeout: 60000 });
  const seen = await page.evaluate(() => window.seenSteps);
  const midway = seen.filter(([done, total]) => done > 0 && done < total);
  assert.ok(midway.length >= 10, `progress while drawing 100 sheets: ${seen.length} steps`);
  await page.$eval("#sheets", (input) => { input.value = "1"; input.dispatchEvent(new Event("input")); input.dispatchEvent(new Event("change")); });

  stage = "axe";
  await page.evaluate(axeSource);
  const found = await page.evaluate(async () => (await window.axe.run(document)).violations
    .filter((v) => v.impact === "serious" || v.impact === "critical").map((v) => `${v.id} (${v.impact})`));
  assert.deepEqual(found, [], "axe on kirune.html");
  await page.close();

  stage = "folder";
  // The folder on a plain web server, then the server gone.
  const types = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css",
    ".wasm": "application/wasm", ".webmanifest": "application/manifest+json", ".png": "image/png" };
  statics = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(/^\/+/, "") || "index.html";
    try {
      const body = readFileSync(join(site, path));
      res.writeHead(200, { "Content-Type": types[extname(path)] || "application/octet-stream" });
      res.end(body);
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((resolve) => statics.listen(0, "127.0.0.1", resolve));
  const folder = `http://127.0.0.1:${statics.address().port}/`;
  const context = await browser.createBrowserContext();
  const visit = await context.newPage();
  await visit.goto(`${folder}index.html`);
  await visit.waitForSelector("body[data-ready]", { timeout: 30000 });
  await visit.evaluate(() => navigator.serviceWorker.ready.then(() => undefined));
  await new Promise((resolve) => statics.close(resolve));
  statics.closeAllConnections();
  statics = null;
  await visit.reload();
  await visit.waitForSelector("body[data-ready]", { timeout: 30000 });
  assert.equal(await visit.$$eval("button.preset", (b) => b.length), 159);
  const offline = await base64(visit, `window.kirune.sheetsPdf("preset=BitBtn13&sheets=2&seed=77")
    .then((b) => (${bytesOf.toString()})(b))`);
  assert.ok(offline.equals((await fromServer("preset=BitBtn13&sheets=2&seed=77")).bytes), "offline PDF differs");
  await context.close();

  stage = "kirune-serve with the engine";
  // The folder beside kirune-serve: its page takes the server's table (printing included) and draws
  // every PDF in the browser; the engine's files come with their types and a validator.
  const log = [];
  withEngine = startServer(["--web", site, "--printer", "kirune-no-such-queue"], log);
  const engineBase = await withEngine.base;
  const wasmRes = await fetch(`${engineBase}/kirune.wasm`);
  assert.equal(wasmRes.status, 200);
  assert.equal(wasmRes.headers.get("content-type"), "application/wasm");
  assert.equal(wasmRes.headers.get("cache-control"), "no-cache");
  assert.ok(Buffer.from(await wasmRes.arrayBuffer()).equals(readFileSync(join(site, "kirune.wasm"))));
  const etag = wasmRes.headers.get("etag");
  assert.equal((await fetch(`${engineBase}/kirune.wasm`, { headers: { "If-None-Match": etag } })).status, 304);
  // Only the engine's own files, by name: nothing else of the folder, nothing beside it.
  for (const path of ["/index.html", "/kirune.html", "/service_worker.js", "/kirune-32.png", "/site/kirune.wasm", "/kirune.wasm%00",
    "/kirune.wasm/", "/KIRUNE.WASM"]) {
    assert.equal((await fetch(`${engineBase}${path}`)).status, 404, path);
  }
  const onServer = await browser.newPage();
  onServer.on("pageerror", (e) => console.error(`page error: ${e.message}`));
  await onServer.goto(`${engineBase}/?seed=515`);
  await onServer.waitForSelector("body[data-ready]", { timeout: 30000 });
  assert.equal(await onServer.$eval("#destination", (f) => f.hidden), false, "the server's printing is offered");
  await onServer.select("#paper", "B4");
  await onServer.click("#answers");
  const blob = browser.waitForTarget((t) => t.url().startsWith("blob:"), { timeout: 30000 });
  await onServer.click("#BitBtn13");
  const viewer = await (await blob).page();
  await onServer.waitForFunction(() => document.getElementById("said").textContent.endsWith("PDF を開きました"),
    { polling: 100, timeout: 30000 }).catch(async (e) => {
    throw new Error(`${e.message}: ${await onServer.$eval("#said", (x) => x.textContent)}`);
  });
  const onServerPdf = await base64(onServer, `fetch(document.getElementById("again").href).then((r) => r.arrayBuffer())
    .then((b) => (${bytesOf.toString()})(new Uint8Array(b)))`);
  const onServerQuery = await onServer.evaluate(() => `preset=BitBtn13&${settingsParams()}&seed=515`);
  assert.match(onServerQuery, /&paper=B4&/);
  const b4 = await fromServer(onServerQuery);
  assert.equal(b4.status, 200);
  assert.ok(onServerPdf.equals(b4.bytes), "the page's B4 PDF differs from kirune-serve's");
  if (viewer) await viewer.close();
  await onServer.bringToFront();
  // A print goes to the server, without the page's paper (the printer's is used; the server would
  // refuse one), and its answer shows.
  onServer.on("dialog", (d) => d.accept());
  await onServer.click('#destination input[value="printer"]');
  assert.equal(await onServer.$eval("#paper", (p) => p.disabled), true);
  await onServer.click("#BitBtn13");
  await onServer.waitForFunction(() => document.getElementById("said").textContent.startsWith("プリンタ "),
    { polling: 100, timeout: 30000 });
  const printSaid = await onServer.$eval("#said", (x) => x.textContent);
  assert.ok(printSaid.startsWith("プリンタ kirune-no-such-queue は使えません"), printSaid);
  await onServer.close();
  const asked = log.filter((line) => / GET | POST /.test(line));
  assert.ok(asked.some((line) => line.includes(" GET /kirune.wasm 200")), asked.join("\n"));
  assert.ok(asked.some((line) => line.includes(" GET /api/presets 200")), asked.join("\n"));
  assert.ok(asked.some((line) => line.includes(" POST /print 503")), asked.join("\n"));
  assert.ok(!asked.some((line) => line.includes("/sheets.pdf")), `a PDF was asked of the server:\n${asked.join("\n")}`);
} catch (e) {
  console.error(`web page test failed at ${stage}`);
  throw e;
} finally {
  if (statics) statics.close();
  if (withEngine) withEngine.child.kill();
  await browser.close();
  server.kill();
}
console.log("web page test: kirune.html from the disk, the folder offline and kirune-serve with the engine make kirune-serve's PDFs");
