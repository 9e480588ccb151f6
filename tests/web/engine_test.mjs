// The browser build's engine (kirune.wasm) under node, over a table of /sheets.pdf queries: every
// engine, and answers, time, rows, numbers, tiles, a long run; each PDF byte for byte what kirune-print
// --seed --pdf makes and what kirune-serve's /sheets.pdf answers, each refusal kirune-serve's status
// and words.
// Usage: node engine_test.mjs SITE_DIR KIRUNE_PRINT KIRUNE_SERVE
import { spawn, execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import assert from "node:assert/strict";

const [site, printBin, serveBin] = process.argv.slice(2);
setTimeout(() => { console.error("engine test: out of time"); process.exit(1); }, 240000).unref();
const env = { ...process.env, QT_QPA_PLATFORM: "offscreen", SOURCE_DATE_EPOCH: "" };

const createKiruneEngine = createRequire(import.meta.url)(resolve(site, "kirune-engine.js"));
const engine = await createKiruneEngine({ wasmBinary: readFileSync(join(site, "kirune.wasm")) });
let progress = [];
engine.onDocument = (done, total) => progress.push([done, total]);

function wasm(query, maxSheets = 100) {
  const size = engine.lengthBytesUTF8(query) + 1;
  const at = engine._malloc(size);
  engine.stringToUTF8(query, at, size);
  progress = [];
  const status = engine._kirune_sheets_pdf(at, maxSheets);
  engine._free(at);
  const data = engine._kirune_result_data();
  return { status, bytes: Buffer.from(engine.HEAPU8.slice(data, data + engine._kirune_result_size())) };
}

const server = spawn(serveBin, ["--listen", "127.0.0.1:0", "--workers", "1"], { env, stdio: ["ignore", "pipe", "inherit"] });
const base = await new Promise((resolve, reject) => {
  let out = "";
  server.stdout.on("data", (d) => {
    out += d;
    const m = out.match(/http:\/\/127\.0\.0\.1:(\d+)\//);
    if (m) resolve(`http://127.0.0.1:${m[1]}`);
  });
  server.on("exit", (code) => reject(new Error(`kirune-serve ended: ${code}`)));
});
async function served(query) {
  const res = await fetch(`${base}/sheets.pdf?${query}`);
  return { status: res.status, bytes: Buffer.from(await res.arrayBuffer()) };
}

const table = JSON.parse(engine.UTF8ToString(engine._kirune_presets_json(100)));
assert.equal(table.presets.length, 159);
assert.equal(table.limits.printing, false);
assert.deepEqual(table, await (await fetch(`${base}/api/presets`)).json(), "the same table as the server's, limits and all");

// The first preset of each engine, then the settings that change what is drawn.
const byEngine = new Map();
for (const p of table.presets) if (!byEngine.has(p.engine)) byEngine.set(p.engine, p.button);
assert.ok(byEngine.size >= 3, "several engines");
const tile = table.presets.find((p) => p.tiles).button;
const rowsPreset = table.presets.find((p) => p.guard === "rows").button;
const numbersPreset = table.presets.find((p) => p.guard === "numbers").button;
const queries = [
  ...[...byEngine.values()].map((b) => `preset=${b}&seed=11`),
  `preset=${byEngine.values().next().value}&seed=5&sheets=3&answers=1&time=1`,
  `preset=${rowsPreset}&seed=8&rows=3,7&answers=1&name=0&clipart_fixed=5`,
  `preset=${numbersPreset}&seed=9&numbers=2,10&sheets=2`,
  `preset=${tile}&seed=13&tile_rows=1&answers=1`,
  `preset=${tile}&seed=13&tile_rows=2&print=1&clipart=0`,
  `preset=BitBtn13&seed=18446744073709551615&sheets=12&answers=1`,
  // Papers other than A4, in kirune-print's spelling and in any case.
  `preset=BitBtn13&seed=6&paper=B4&answers=1`,
  `preset=${tile}&seed=7&paper=letter`,
  `preset=${rowsPreset}&seed=8&paper=A5&sheets=2`,
];

const work = mkdtempSync(join(tmpdir(), "kirune-wasm-"));
try {
  for (const query of queries) {
    const made = wasm(query);
    assert.equal(made.status, 200, `${query}: ${made.bytes}`);
    const params = new URLSearchParams(query);
    const args = [params.get("preset")];
    for (const [k, v] of params) {
      if (k !== "preset") args.push(`--${k}`, k === "paper" ? v[0].toUpperCase() + v.slice(1) : v);
    }
    const file = join(work, "print.pdf");
    execFileSync(printBin, [...args, "--pdf", file], { env });
    assert.ok(made.bytes.equals(readFileSync(file)), `${query}: differs from kirune-print's`);
    const answer = await served(query);
    assert.ok(made.bytes.equals(answer.bytes), `${query}: differs from kirune-serve's`);
    // Told after every document, in order, up to all of them.
    const total = progress.length ? progress[0][1] : 0;
    assert.deepEqual(progress, Array.from({ length: total }, (_, i) => [i + 1, total]), `${query}: progress`);
    assert.ok(total > 0);
  }

  // Refusals, word for word as the server gives them (its answer ends with a line break).
  for (const query of ["", "preset=Nope", "preset=BitBtn13&preset=BitBtn13", "preset=BitBtn13&seed=-1",
    "preset=BitBtn13&sheets=101", "preset=BitBtn13&sheets=0", "preset=BitBtn13&answers=2", "preset=BitBtn13&colour=red",
    "preset=%E3%81", "preset=%zz", `preset=${rowsPreset}&rows=none`, "seed=1",
    "preset=BitBtn13&paper=A9", "preset=BitBtn13&paper=B4&paper=a4"]) {
    const made = wasm(query);
    const answer = await served(query);
    assert.notEqual(made.status, 200, query);
    assert.equal(made.status, answer.status, `${query}: status`);
    assert.equal(`${made.bytes}\n`, `${answer.bytes}`, `${query}: message`);
  }
  // The page's own limit, as the server's --max-sheets.
  assert.equal(wasm("preset=BitBtn13&sheets=11", 10).status, 400);

  // Without a seed each run draws anew under a seed of its own, as the server's do, and carries the
  // real date, as theirs do; with a seed, the fixed one.
  const a = wasm("preset=BitBtn13");
  const b = wasm("preset=BitBtn13");
  assert.equal(a.status, 200);
  assert.ok(!a.bytes.equals(b.bytes));
  const date = a.bytes.toString("latin1").match(/\/CreationDate \(D:(\d{4})(\d\d)(\d\d)(\d\d)(\d\d)(\d\d)Z\)/);
  assert.ok(date, "a creation date");
  const dated = Date.UTC(+date[1], +date[2] - 1, +date[3], +date[4], +date[5], +date[6]);
  assert.ok(Math.abs(dated - Date.now()) < 10 * 60 * 1000, `dated ${date[0]}, not now`);
  assert.match(wasm("preset=BitBtn13&seed=5").bytes.toString("latin1"), /\/CreationDate \(D:19700101000000Z\)/);
} finally {
  server.kill();
  rmSync(work, { recursive: true, force: true });
}
console.log(`engine test: ${queries.length} PDFs identical to kirune-print's and kirune-serve's`);
