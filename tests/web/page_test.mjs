// The browser build's page in Debian's Chromium: kirune.html opened from the disk draws the window's
// presets and makes, with no request at all, the PDF kirune-serve makes of the same query; the folder
// served over http keeps working from its service worker once the server is gone; axe-core finds
// nothing serious.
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

const server = spawn(serveBin, ["--listen", "127.0.0.1:0", "--workers", "1"], {
  env: { ...process.env, QT_QPA_PLATFORM: "offscreen", SOURCE_DATE_EPOCH: "" },
  stdio: ["ignore", "pipe", "inherit"],
});
const serverBase = await new Promise((resolve, reject) => {
  let out = "";
  server.stdout.on("data", (d) => {
    out += d;
    const m = out.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
    if (m) resolve(`http://127.0.0.1:${m[1]}`);
  });
  server.on("exit", (code) => reject(new Error(`kirune-serve ended: ${code}`)));
});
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
  const opened = browser.waitForTarget((t) => t.url().startsWith("blob:"), { timeout: 30000 });
  await page.click("#BitBtn13");
  await opened;
  await page.waitForFunction(() => document.getElementById("said").textContent.endsWith("PDF を開きました"));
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
} catch (e) {
  console.error(`web page test failed at ${stage}`);
  throw e;
} finally {
  if (statics) statics.close();
  await browser.close();
  server.kill();
}
console.log("web page test: kirune.html from the disk and the folder offline make kirune-serve's PDFs");
