// The browser build in Debian's Chromium: kirune.html opened from the disk, timed against kirune-print
// on the same machine. Prints a markdown table.
// Usage: node bench/web_bench.mjs SITE_DIR KIRUNE_PRINT [NODE_MODULES]
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const [site, printBin, modules = resolve("tests/server/node_modules")] = process.argv.slice(2);
const require = createRequire(join(modules, "noop.js"));
const puppeteer = (await import(pathToFileURL(require.resolve("puppeteer-core")).href)).default;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const LONG = "preset=BitBtn108&sheets=100&answers=1&seed=1";  // わり算混合 x 100 problems, answers on
const ONE = "preset=BitBtn108&sheets=1&answers=1&seed=1";

const work = mkdtempSync(join(tmpdir(), "kirune-web-bench-"));
const printTimes = [];
for (let i = 0; i < 3; ++i) {
  const t0 = process.hrtime.bigint();
  execFileSync(printBin, ["BitBtn108", "--sheets", "100", "--answers", "1", "--seed", "1", "--pdf", join(work, "p.pdf")],
    { env: { ...process.env, QT_QPA_PLATFORM: "offscreen" } });
  printTimes.push(Number(process.hrtime.bigint() - t0) / 1e6);
}
rmSync(work, { recursive: true, force: true });

// The resident memory of this browser's renderer processes (the page and its worker live in one), summed.
function rendererBytes(browserPid) {
  const parent = new Map();
  const renderers = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      parent.set(Number(name), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
      if (readFileSync(`/proc/${name}/cmdline`, "utf8").includes("--type=renderer")) renderers.push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  let total = 0;
  for (const pid of renderers) {
    let p = pid;
    while (p > 1 && p !== browserPid) p = parent.get(p) ?? 0;
    if (p !== browserPid) continue;
    try {
      const rss = readFileSync(`/proc/${pid}/status`, "utf8").match(/^VmRSS:\s+(\d+) kB/m);
      if (rss) total += Number(rss[1]) * 1024;
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

const browser = await puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run"] });
const page = await browser.newPage();
await page.goto(pathToFileURL(join(site, "kirune.html")).href);
await page.waitForSelector("body[data-ready]");
const timed = (query) => page.evaluate(async (q) => {
  const t0 = performance.now();
  const pdf = await window.kirune.sheetsPdf(q);
  return { ms: performance.now() - t0, bytes: pdf.length };
}, query);
const first = (await timed(ONE)).ms;  // the worker starts and compiles kirune.wasm
const oneWarm = [];
for (let i = 0; i < 5; ++i) oneWarm.push((await timed(ONE)).ms);
const browserPid = browser.process().pid;
const before = rendererBytes(browserPid);
let peak = before;
const sampler = setInterval(() => { peak = Math.max(peak, rendererBytes(browserPid)); }, 10);
const longTimes = [];
for (let i = 0; i < 3; ++i) longTimes.push((await timed(LONG)).ms);
clearInterval(sampler);
const [worker] = page.workers();
const wasmBytes = worker ? await worker.evaluate(async () => (await ready).module.HEAPU8.length) : NaN;
const { JSHeapUsedSize } = await page.metrics();
await browser.close();

const mb = (n) => (n / 1048576).toFixed(1);
console.log("| measure | goal | measured |");
console.log("|---|---|---|");
console.log(`| 100 sheets × 100 divisions with answers, in Chromium | ≤ 2 × kirune-print (${median(printTimes).toFixed(0)} ms) | ${median(longTimes).toFixed(0)} ms (${(median(longTimes) / median(printTimes)).toFixed(2)} ×) |`);
console.log(`| one sheet with answers after a click (worker running) | ≤ 100 ms | ${median(oneWarm).toFixed(0)} ms |`);
console.log(`| the first sheet once the page is ready (its first run in the worker) | | ${first.toFixed(0)} ms |`);
console.log(`| kirune.html | ≤ 4 MB | ${mb(statSync(join(site, "kirune.html")).size)} MB |`);
console.log(`| memory after 100 sheets: wasm memory + page's JS heap | ≤ 150 MB | ${mb(wasmBytes)} + ${mb(JSHeapUsedSize)} MB |`);
// Resident sizes count Chromium's shared code once per process, so the rise is the run's own part.
console.log(`| rise of the renderers' resident memory (page and worker) at the peak of three 100-sheet runs | ≤ 150 MB | ${mb(peak - before)} MB (from ${mb(before)} MB, Chromium's shared code counted per process) |`);
