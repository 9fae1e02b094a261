// A portfolio through the WebAssembly module's batch against the native
// tool's `belvane batch --jobs 1` on the same file: the same rows, the same
// text in every column but the computed numbers, every status identical,
// and the numbers within 1e-12 relative; the convexities, second
// differences of prices one point apart, within 1e-6, since a last-bit
// difference in a price (the C libraries' pow, exp and log may round
// differently) is divided there by the square of the step. Counts the rows
// equal bit for bit.
//
//   node batch_test.js BUILD_DIR NATIVE_TOOL PORTFOLIO.csv
"use strict";
const fs = require("fs");
const path = require("path");
const { spawnSync } = require("child_process");

const [buildDir, tool, portfolio] = process.argv.slice(2);
if (!buildDir || !tool || !portfolio) {
  console.error("usage: node batch_test.js BUILD_DIR NATIVE_TOOL PORTFOLIO.csv");
  process.exit(2);
}
const kTolerance = 1e-12;
const kSecondDifferences = new Set(["convexity", "convexity SA", "convexity gain", "convexity gain SA"]);
const kSecondDifferenceTolerance = 1e-6;

// Records of the tool's CSV output: fields quoted as spreadsheets quote them.
function parseCsv(text) {
  const rows = [];
  let row = [], field = "", quoted = false;
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { field += '"'; ++i; } else if (c === '"') quoted = false; else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ",") { row.push(field); field = ""; }
    else if (c === "\n") { row.push(field); rows.push(row); row = []; field = ""; }
    else if (c !== "\r") field += c;
  }
  if (field !== "" || row.length) { row.push(field); rows.push(row); }
  return rows;
}

async function main() {
  const name = path.basename(portfolio);
  const run = spawnSync(path.resolve(tool), ["batch", name, "--jobs", "1"],
    { cwd: path.dirname(path.resolve(portfolio)), maxBuffer: 1 << 30 });
  const api = await require(path.resolve(buildDir, "belvane_api.js")).load(require(path.resolve(buildDir, "belvane.js")));
  const web = api.batch(fs.readFileSync(portfolio), { name });
  let failures = 0;
  const fail = (text) => { if (++failures <= 20) console.log("FAIL " + text); };
  if (web.exit !== run.status) fail(`exit ${web.exit}, the tool's ${run.status}`);
  if (web.notes !== run.stderr.toString()) fail(`standard error differs:\n${web.notes}\nthe tool's:\n${run.stderr}`);
  const want = parseCsv(run.stdout.toString()), got = parseCsv(web.text);
  if (want.length !== got.length) fail(`${got.length} records, the tool's ${want.length}`);
  const header = want[0] || [];
  const computed = new Set(api.results.map((r) => r.name));
  const status = header.indexOf("status");
  let exact = 0, worst = 0, worstSecond = 0;
  for (let r = 1; r < Math.min(want.length, got.length); ++r) {
    const a = want[r], b = got[r];
    if (a.join(",") === b.join(",")) { ++exact; continue; }
    if (a.length !== b.length) { fail(`row ${r}: ${b.length} fields, the tool's ${a.length}`); continue; }
    if (a[status] !== b[status]) fail(`row ${r}: status ${b[status]}, the tool's ${a[status]}`);
    for (let c = 0; c < a.length; ++c) {
      if (a[c] === b[c]) continue;
      const x = Number(a[c]), y = Number(b[c]);
      if (!computed.has(header[c]) || a[c] === "" || b[c] === "" || !Number.isFinite(x) || !Number.isFinite(y)) {
        fail(`row ${r} ${header[c]}: "${b[c]}", the tool's "${a[c]}"`);
        continue;
      }
      const rel = Math.abs(x - y) / Math.max(Math.abs(x), Math.abs(y));
      const second = kSecondDifferences.has(header[c]);
      if (second) worstSecond = Math.max(worstSecond, rel); else worst = Math.max(worst, rel);
      if (!(rel <= (second ? kSecondDifferenceTolerance : kTolerance))) {
        fail(`row ${r} ${header[c]}: ${b[c]}, the tool's ${a[c]} (relative ${rel.toExponential(2)})`);
      }
    }
  }
  const rows = want.length - 1;
  console.log(`${name}: ${rows} rows, ${exact} bit for bit; largest relative difference ${worst.toExponential(2)}, ` +
    `in the convexities ${worstSecond.toExponential(2)}; standard error ${web.notes === run.stderr.toString() ? "identical" : "differs"}`);
  if (failures > 0) {
    console.log(`${failures} failures`);
    process.exit(1);
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
