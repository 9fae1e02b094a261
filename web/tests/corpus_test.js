// The Windows corpus through the WebAssembly module, against the native
// library's results (the committed baseline, which CTest's corpus_baseline
// keeps equal to the native build): every call made through the module's
// exported functions with the same arguments and arrays, every status
// identical, every number within 1e-12 relative, and a count of those equal
// bit for bit.
//
//   node web/tests/corpus_test.js BUILD_DIR BASELINE
//
// BUILD_DIR holds belvane.js and tools/corpus_calls.js (build/wasm/web).
"use strict";
const fs = require("fs");
const path = require("path");
const { execFileSync } = require("child_process");

const [buildDir, baselinePath] = process.argv.slice(2);
if (!buildDir || !baselinePath) {
  console.error("usage: node corpus_test.js BUILD_DIR BASELINE");
  process.exit(2);
}

const kTolerance = 1e-12;
const kStatusCell = 27;
// Functions whose first argument is RET_TYPE, where 27 asks for the status.
const kBondSingle = new Set(["KVB_YC_STRAIGHT", "KVB_YC_OMNIVAR", "KVB_YC_OMNIVAR2", "KVB_YC_CF"]);

function fromHex(hex) {
  const view = new DataView(new ArrayBuffer(8));
  view.setBigUint64(0, BigInt("0x" + hex));
  return view.getFloat64(0);
}
function toHex(value) {
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, value);
  return view.getBigUint64(0).toString(16).padStart(16, "0");
}

function parseLine(line) {
  const f = line.split(" ");
  const r = { index: +f[0], fn: f[1], isArray: f[2] === "A" };
  let first = 3;
  if (r.isArray) {
    r.rows = +f[3];
    r.columns = +f[4];
    first = 5;
  }
  r.hex = f.slice(first);
  return r;
}

// Which values of a result are statuses: cell 27 of a 31-cell result, the
// whole answer of a single-value bond function asked for RET_TYPE 27.
function statusPositions(call, result) {
  if (result.isArray && result.hex.length === 31) return [kStatusCell];
  if (!result.isArray && kBondSingle.has(call.function) && fromHex(call.arguments[0]) === 27) return [0];
  return [];
}

async function main() {
  const corpus = JSON.parse(execFileSync(process.execPath,
    [path.join(buildDir, "tools", "corpus_calls.js")], { maxBuffer: 1 << 28 }).toString());
  const factory = require(path.resolve(buildDir, "belvane.js"));
  const M = await factory({ print: () => {}, printErr: () => {} });

  // One FpArray laid out as the host lays it out: rows and columns as
  // 16-bit numbers, padding to 8 bytes, then the numbers; one cell at least.
  function makeArray(index) {
    const a = corpus.arrays[index];
    if (a === undefined) return 0;
    const count = Math.max(1, a.values.length);
    const p = M._malloc(8 + 8 * count);
    M.HEAPU8.fill(0, p, p + 8 + 8 * count);
    M.HEAPU16[p >> 1] = a.rows;
    M.HEAPU16[(p >> 1) + 1] = a.columns;
    a.values.forEach((hex, i) => { M.HEAPF64[(p >> 3) + 1 + i] = fromHex(hex); });
    return p;
  }

  const lines = [];
  for (let i = 0; i < corpus.calls.length; ++i) {
    const call = corpus.calls[i];
    const sig = call.signature;
    const blocks = [];
    const args = call.arguments.map((hex, k) => {
      const v = fromHex(hex);
      switch (sig[k + 1]) {
        case "B": return v;
        case "I": return (Math.trunc(v) << 16) >> 16;
        case "K": { const p = makeArray(Math.trunc(v)); if (p) blocks.push(p); return p; }
        case "E": { const p = makeArray(Math.trunc(v)); if (p) blocks.push(p); return p ? p + 8 : 0; }
        default: throw new Error(`call ${i}: argument letter ${sig[k + 1]}`);
      }
    });
    const answer = M["_" + call.function](...args);
    let line = `${i} ${call.function}`;
    if (sig[0] === "K") {
      if (answer === 0) {
        line += " A 0 0";
      } else {
        const rows = M.HEAPU16[answer >> 1], columns = M.HEAPU16[(answer >> 1) + 1];
        line += ` A ${rows} ${columns}`;
        for (let c = 0; c < rows * columns; ++c) line += " " + toHex(M.HEAPF64[(answer >> 3) + 1 + c]);
      }
    } else {
      line += " S " + toHex(answer);
    }
    blocks.forEach((p) => M._free(p));
    lines.push(line);
  }

  const baseline = fs.readFileSync(baselinePath, "utf8").split("\n").filter((l) => l.length > 0);
  let exactCalls = 0, exactNumbers = 0, numbers = 0, statuses = 0, worst = 0;
  const failures = [];
  if (baseline.length !== lines.length) {
    failures.push(`the baseline holds ${baseline.length} calls, the corpus ${lines.length}`);
  }
  const worstBy = new Map();
  for (let i = 0; i < Math.min(baseline.length, lines.length); ++i) {
    if (baseline[i] === lines[i]) {
      ++exactCalls;
    }
    const want = parseLine(baseline[i]), got = parseLine(lines[i]);
    if (want.fn !== got.fn || want.isArray !== got.isArray || want.rows !== got.rows ||
        want.columns !== got.columns || want.hex.length !== got.hex.length) {
      failures.push(`call ${i}: shape differs\n  native ${baseline[i]}\n  wasm   ${lines[i]}`);
      continue;
    }
    const statusAt = new Set(statusPositions(corpus.calls[i], want));
    for (let k = 0; k < want.hex.length; ++k) {
      ++numbers;
      if (want.hex[k] === got.hex[k]) {
        ++exactNumbers;
        if (statusAt.has(k)) ++statuses;
        continue;
      }
      const a = fromHex(want.hex[k]), b = fromHex(got.hex[k]);
      if (statusAt.has(k)) {
        failures.push(`call ${i} ${want.fn}: status ${b} where the native library gives ${a}`);
        continue;
      }
      const rel = Math.abs(a - b) / Math.max(Math.abs(a), Math.abs(b));
      if (!(rel <= kTolerance)) {
        failures.push(`call ${i} ${want.fn} value ${k}: ${b} where the native library gives ${a} (relative ${rel})`);
      }
      worst = Math.max(worst, rel);
      worstBy.set(want.fn, Math.max(worstBy.get(want.fn) || 0, rel));
    }
  }
  console.log(`corpus: ${lines.length} calls, ${numbers} numbers (${statuses} statuses) through the WebAssembly module`);
  console.log(`bit for bit: ${exactCalls} of ${lines.length} calls, ${exactNumbers} of ${numbers} numbers`);
  console.log(`largest relative difference: ${worst.toExponential(2)} (tolerance ${kTolerance})`);
  for (const [fn, rel] of [...worstBy].sort()) console.log(`  ${fn}: largest ${rel.toExponential(2)}`);
  if (failures.length > 0) {
    failures.slice(0, 20).forEach((f) => console.log("FAIL " + f));
    console.log(`${failures.length} failures`);
    process.exit(1);
  }
  console.log("every status identical, every number within tolerance");
}

main().catch((e) => { console.error(e); process.exit(1); });
