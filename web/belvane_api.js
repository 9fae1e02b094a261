// The BELVANE worksheet functions, code tables and portfolio pricing in
// JavaScript, on the WebAssembly module belvane.js. The same file serves
// Node (require("./belvane_api.js")) and the page and its worker (a plain
// script that defines BelvaneApi); it sends nothing anywhere and stores
// nothing.
//
//   const api = await BelvaneApi.load();      // or load(BelvaneModule)
//   api.call("KVB_YC_STRAIGHT", [7, 0, 5, "2000-03-15", 2, 6, "2005-06-15", 100, 0])
//     -> { exit: 0, status: 0, statusText: "OK", value: 104.84513452337717, ... }
//   api.batch(csvText, { name: "portfolio.csv" })
//     -> { exit: 1, output: Uint8Array, text: "ID,...", notes: "belvane: 16 rows read ..." }
(function (root, factory) {
  if (typeof module === "object" && module.exports) {
    module.exports = factory();
  } else {
    root.BelvaneApi = factory();
    // Its own source, for a worker made from the page without a file.
    root.BelvaneApi.factory = factory;
  }
})(typeof self !== "undefined" ? self : this, function () {
  "use strict";

  const kSeparator = "\x1f"; // between argument texts; no argument holds it

  // Days since 30 December 1899, the sheet's serial numbers, as ISO dates.
  function serialToIso(serial) {
    if (!(serial >= 1) || serial !== Math.trunc(serial)) return null;
    const ms = Date.UTC(1899, 11, 30) + serial * 86400000;
    const d = new Date(ms);
    if (!(d.getUTCFullYear() <= 9999)) return null;
    const pad = (n, w) => String(n).padStart(w, "0");
    return pad(d.getUTCFullYear(), 4) + "-" + pad(d.getUTCMonth() + 1, 2) + "-" + pad(d.getUTCDate(), 2);
  }

  function isoToSerial(text) {
    const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(text).trim());
    if (!m) return null;
    const y = +m[1], mo = +m[2], d = +m[3];
    const ms = Date.UTC(y, mo - 1, d);
    const back = new Date(ms);
    if (back.getUTCFullYear() !== y || back.getUTCMonth() !== mo - 1 || back.getUTCDate() !== d) return null;
    return Math.round((ms - Date.UTC(1899, 11, 30)) / 86400000);
  }

  function wrap(Module) {
    const ccall = Module.ccall;
    const text = (name) => ccall(name, "string", [], []);
    const json = (name) => JSON.parse(text(name));

    const registry = json("bw_functions_json");
    const functions = registry.functions;
    const results = registry.results;
    const codeTables = json("bw_codes_json");
    const byName = new Map(functions.map((f) => [f.name.toUpperCase(), f]));

    function rawCall(name, args, serial, decimals, dateFormat) {
      const texts = args.map((a) => (a === null || a === undefined ? "" : String(a)));
      const answer = ccall("bw_call", "string",
        ["string", "string", "number", "number", "number", "string"],
        [name, texts.join(kSeparator), texts.length, serial ? 1 : 0, decimals, dateFormat]);
      return JSON.parse(answer);
    }

    // The status line of standard error ("belvane: status 519 Data: ...").
    function statusFromErr(err, status) {
      const m = /^belvane: status (.*)$/m.exec(err);
      return status === 0 ? "OK" : m ? m[1] : String(status);
    }

    // One worksheet function called as `belvane call NAME ARG...` calls it.
    // `args` are numbers or texts as the tool takes them: ISO dates, inline
    // arrays "[36600,105;36965,105]", "" for a blank cell. Answers the
    // tool's exit code, standard output and error; `value` (one number) or
    // `cells` (the 31 results, dates as serial numbers in `value` and ISO
    // dates in `text`); `status` and `statusText`; `error` when the call
    // could not be made (an unknown function, an argument that cannot be
    // read), as the tool's exit code 2.
    function call(name, args, options) {
      options = options || {};
      const decimals = options.decimals === undefined ? -1 : options.decimals;
      const dateFormat = options.dateFormat || "";
      const shown = rawCall(name, args || [], !!options.serial, decimals, dateFormat);
      const answer = { exit: shown.exit, out: shown.out, err: shown.err, status: shown.status };
      if (shown.exit === 2) {
        answer.error = shown.err.replace(/^belvane: /, "").trim();
        return answer;
      }
      const exact = rawCall(name, args || [], true, -1, dateFormat);
      const info = byName.get(String(name).toUpperCase());
      if (info && info.array) {
        const lines = exact.out.replace(/\n$/, "").split("\n");
        const shownLines = shown.out.replace(/\n$/, "").split("\n");
        answer.cells = results.map((r, i) => {
          const raw = lines[i].slice(lines[i].indexOf("  ")).trim();
          const txt = shownLines[i].slice(shownLines[i].indexOf("  ")).trim();
          if (r.cell === 27) {
            const code = parseInt(raw, 10);
            answer.status = code;
            answer.statusText = code === 0 ? "OK" : raw;
            return { name: r.name, value: code, text: code === 0 ? "0" : raw };
          }
          return { name: r.name, value: raw === "-" ? null : Number(raw), text: txt };
        });
      } else {
        const raw = exact.out.trim();
        answer.value = raw === "-" ? null : Number(raw);
        answer.text = shown.out.trim();
        answer.statusText = statusFromErr(shown.err, shown.status);
      }
      return answer;
    }

    function listArg(list) {
      return (list || []).join(kSeparator);
    }

    // A portfolio priced as `belvane batch` prices it (one thread): `input`
    // a string (UTF-8) or bytes. Options: name (for messages), format
    // ("csv", "json", "table"), defaults ["NAME=VALUE"], columns [names],
    // delimiter ("," ";" "\t"), dateFormat, blanks ("missing" or "zero"),
    // raw, replaceResults, onProgress(bytesRead, totalBytes). Answers the
    // tool's exit code, the output's bytes and text, and what the tool
    // writes on standard error (`notes`), its closing summary line last.
    function batch(input, options) {
      options = options || {};
      const bytes = typeof input === "string" ? new TextEncoder().encode(input) : new Uint8Array(input);
      const format = { csv: 0, json: 1, table: 2 }[options.format || "csv"];
      if (format === undefined) throw new Error("format must be csv, json or table");
      const pointer = Module._malloc(Math.max(1, bytes.length));
      if (!pointer) throw new Error("out of memory for a portfolio of " + bytes.length + " bytes");
      Module.HEAPU8.set(bytes, pointer);
      Module.onBatchProgress = options.onProgress || null;
      let exit;
      try {
        exit = ccall("bw_batch", "number",
          ["number", "number", "string", "number", "string", "string", "number", "string",
            "number", "number", "number"],
          [pointer, bytes.length, options.name || "-", format, listArg(options.defaults),
            listArg(options.columns), options.delimiter ? options.delimiter.charCodeAt(0) : 0,
            options.dateFormat || "", options.blanks === "zero" ? 1 : 0, options.raw ? 1 : 0,
            options.replaceResults ? 1 : 0]);
      } finally {
        Module.onBatchProgress = null;
        Module._free(pointer);
      }
      const copy = (data, size) => Module.HEAPU8.slice(data, data + size);
      const output = copy(Module._bw_batch_out(), Module._bw_batch_out_size());
      const notes = new TextDecoder().decode(copy(Module._bw_batch_err(), Module._bw_batch_err_size()));
      Module._bw_batch_free();
      return { exit, output, text: new TextDecoder().decode(output), notes };
    }

    return {
      version: text("bw_version"),
      functions,          // every registered function with its arguments
      results,            // the 31 cells of a range result: name, date, count
      codeTables,         // every code table, as `belvane codes` prints them
      codesText: () => text("bw_codes_text"),
      codeTable: (argument) => codeTables.find((t) => t.argument === argument) || null,
      function: (name) => byName.get(String(name).toUpperCase()) || null,
      call,
      batch,
      serialToIso,
      isoToSerial,
      module: Module,     // the module itself: its exported KVB_ functions
    };
  }

  // The API on a fresh instance of the module: `factory` is BelvaneModule
  // (the page's global, or require("./belvane.js") in Node when left out).
  async function load(factory) {
    if (!factory) {
      if (typeof BelvaneModule === "function") factory = BelvaneModule; // eslint-disable-line no-undef
      else if (typeof require === "function") factory = require("./belvane.js");
      else throw new Error("belvane.js is not loaded");
    }
    const Module = await factory({ print: () => {}, printErr: () => {} });
    return wrap(Module);
  }

  return { load, serialToIso, isoToSerial };
});
