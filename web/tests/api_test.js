// belvane_api.js against the native tool: `call` gives the tool's standard
// output, standard error and exit code for a table of calls (values,
// ranges, arrays, dates, failures, refusals), and `codesText` the bytes of
// `belvane codes`.
//
//   node api_test.js BUILD_DIR NATIVE_TOOL
"use strict";
const path = require("path");
const { spawnSync } = require("child_process");

const [buildDir, tool] = process.argv.slice(2);
if (!buildDir || !tool) {
  console.error("usage: node api_test.js BUILD_DIR NATIVE_TOOL");
  process.exit(2);
}

const kCalls = [
  ["KVB_YC_STRAIGHT", ["7", "0", "5", "2000-03-15", "2", "6", "2005-06-15", "100", "0"]],
  ["KVB_YC_STRAIGHT", ["18", "0", "5", "2000-03-15", "2", "6", "2005-06-15", "100", "0"]],    // a date
  ["KVB_YC_STRAIGHT", ["1", "7", "104.558484743103", "2000-03-15", "2", "6", "2005-06-15", "100", "1"]],
  ["KVB_YC_STRAIGHT", ["7", "0", "5", "2000-03-15", "5", "6", "2005-06-15", "100", "0"]],    // status 518
  ["KVB_YC_STRAIGHT", ["7", "0", "5", "2000-03-15", "2", "6"]],                              // left blank
  ["KVB_YC_STR_RANGE", ["0", "5", "2000-03-15", "2", "6", "2005-06-15", "100", "0"]],
  ["KVB_YC_OMN2_RANGE", ["7", "98.75", "2024-03-15", "2", "4.25", "2034-11-30", "100", "1", "4", "360"]],
  ["KVB_YC_CF", ["0", "7", "99", "[2000-09-15,3;2001-03-15,103]", "2000-03-15"]],
  ["KVB_FORWARD_PRICE", ["2006-01-01", "2000-03-15", "5", "2", "6", "2005-06-15", "100", "0", "4"]], // 0: failure
  ["KVB_YC_STRAIGHT", ["7", "0", "5", "2000-02-30"]],                                        // bad date
  ["KVB_YC_STRAIGHT", ["7", "0", "5", "20000315"]],                                          // YYYYMMDD hint
  ["KVB_YC_STRAIGHT", ["7", "0", "five"]],
  ["KVB_YC_STRAIGHT", ["70000", "0", "5"]],                                                  // beyond 16 bits
  ["KVB_NO_SUCH", ["1"]],
  ["kvb_yc_straight", ["7", "0", "5", "2000-03-15", "2", "6", "2005-06-15", "100", "0", "1"]], // too many
];

async function main() {
  const api = await require(path.resolve(buildDir, "belvane_api.js")).load(require(path.resolve(buildDir, "belvane.js")));
  let failures = 0;
  const check = (ok, what, detail) => {
    if (!ok) { ++failures; console.log(`FAIL ${what}\n${detail}`); }
  };
  const codes = spawnSync(path.resolve(tool), ["codes"]);
  check(api.codesText() === codes.stdout.toString(), "codesText is not belvane codes", "");
  for (const [name, args] of kCalls) {
    const want = spawnSync(path.resolve(tool), ["call", name, "--", ...args]);
    const got = api.call(name, args);
    const same = got.out === want.stdout.toString() && got.err === want.stderr.toString() && got.exit === want.status;
    check(same, `call ${name} ${args.join(" ")}`,
      `  module: exit ${got.exit}\n${got.out}${got.err}  tool:   exit ${want.status}\n${want.stdout}${want.stderr}`);
  }
  // The structured answer beside the text.
  const r = api.call("KVB_YC_STR_RANGE", kCalls[5][1]);
  check(r.cells.length === 31 && r.cells[7].value === 104.84513452337717 && r.cells[19].text === "2000-06-15" &&
    r.cells[19].value === 36692 && r.status === 0, "the cells of a range call", JSON.stringify(r.cells.slice(17, 21)));
  const f = api.call("KVB_YC_STRAIGHT", kCalls[3][1]);
  check(f.status === 518 && f.statusText === "518 Data: Bad CPA" && f.value === 0, "a failing call's status", JSON.stringify(f));
  console.log(`api: ${kCalls.length} calls and the code tables as the tool gives them${failures ? `; ${failures} failures` : ""}`);
  process.exit(failures ? 1 : 0);
}

main().catch((e) => { console.error(e); process.exit(1); });
