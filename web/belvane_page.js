// The page: one bond's analytics, its coupon dates and price-yield picture,
// and a portfolio priced in a worker, all on the WebAssembly module through
// belvane_api.js. Nothing is stored or sent: the module runs here, the
// portfolio is read from the file the user picks and its results are handed
// back as a download made in the page.
(function () {
  "use strict";

  const kFunction = "KVB_YC_OMN2_RANGE";  // the batch's function: every argument of a bond
  const kSemiAnnualYield = 1;             // driving type of the curve's points
  const kPreviewRows = 20;
  const $ = (id) => document.getElementById(id);
  let api = null;
  let info = null;

  function showLoadFailure(text) {
    const m = $("load-message");
    m.textContent = text;
    m.hidden = false;
  }

  // ---- Code tables as drop-downs ----

  // The options of a code table: every whole-number code, and for a row
  // that stands for a range ("≥ 8", "< 0", "other") the first code in it
  // that no other row names.
  function codeOptions(table) {
    const taken = new Set(table.rows.filter((r) => /^-?\d+$/.test(r.code)).map((r) => +r.code));
    const options = [];
    for (const row of table.rows) {
      let value = null;
      if (/^-?\d+$/.test(row.code)) value = +row.code;
      else if (/^>=\s*(-?\d+)$/.test(row.code)) value = +/^>=\s*(-?\d+)$/.exec(row.code)[1];
      else if (/^<\s*0$/.test(row.code)) value = -1;
      else if (/other/.test(row.code) && !taken.has(0)) value = 0;
      if (value === null) continue;
      const label = /^-?\d+$/.test(row.code) ? `${row.code}: ${row.meaning}` : `${value} (${row.code}): ${row.meaning}`;
      options.push({ value, label });
    }
    return options;
  }

  function fillCodeSelects() {
    for (const select of document.querySelectorAll("select[data-codes]")) {
      const argument = info.arguments.find((a) => a.name === select.name);
      const table = argument && argument.codes !== null ? api.codeTables[argument.codes] : null;
      if (!table) continue;
      select.textContent = "";
      for (const o of codeOptions(table)) {
        const option = document.createElement("option");
        option.value = String(o.value);
        option.textContent = o.label;
        select.appendChild(option);
      }
      if (select.dataset.default !== undefined) select.value = select.dataset.default;
      const label = document.querySelector(`label[for="${select.id}"]`);
      if (label) label.title = table.title;
    }
  }

  // ---- Reading the form ----

  function setMessage(name, text) {
    const m = $("m-" + name);
    const field = $("f-" + name);
    if (m) m.textContent = text || "";
    if (field) {
      if (text) field.setAttribute("aria-invalid", "true");
      else field.removeAttribute("aria-invalid");
      if (text) field.setAttribute("aria-describedby", "m-" + name);
    }
  }

  function labelOf(name) {
    const label = document.querySelector(`label[for="f-${name}"]`);
    return label ? label.firstChild.textContent.trim() : name;
  }

  // The argument texts of the function, in its order, under the batch's
  // rules for empty fields; null, with messages beside the fields, when a
  // field is not usable.
  function readForm() {
    let usable = true;
    const texts = info.arguments.map((a) => {
      const field = $("f-" + a.name);
      setMessage(a.name, "");
      if (!field) return "";
      if (field.type === "date" && field.validity && field.validity.badInput) {
        setMessage(a.name, `${labelOf(a.name)} is not a date: give a day, month and year that exist.`);
        usable = false;
        return "";
      }
      const text = field.value.trim();
      if (text !== "") return text;
      if (a.blank_status !== 0) {
        setMessage(a.name, `${labelOf(a.name)} is needed: a bond cannot do without it.`);
        usable = false;
        return "";
      }
      return a.blank_value !== null ? a.blank_value : "";
    });
    return usable ? texts : null;
  }

  // The tool names an argument it cannot read: "argument 2 (DRIVE_VALUE): ...".
  function showCallError(error) {
    const m = /^argument (\d+) \(([A-Z_]+)\): (.*)$/.exec(error);
    if (m && $("f-" + m[2])) {
      setMessage(m[2], `${labelOf(m[2])}: ${m[3]}`);
      return true;
    }
    return false;
  }

  // ---- Results ----

  function meaningOf(cell) {
    // The bond functions' RET_TYPE table: cell n of a range result is
    // return type n.
    const table = api.codeTable("RET_TYPE");
    const row = table && table.rows.find((r) => r.code === String(cell));
    if (!row) return "";
    const colon = row.meaning.indexOf(": ");
    return colon >= 0 ? row.meaning.slice(colon + 2) : row.meaning;
  }

  function clearResults() {
    $("analytics").tBodies[0].textContent = "";
    $("schedule").tBodies[0].textContent = "";
    $("chart").textContent = "";
    $("chart-caption").textContent = "";
  }

  function addRow(tbody, cells, className) {
    const tr = document.createElement("tr");
    if (className) tr.className = className;
    cells.forEach((c, i) => {
      const td = document.createElement(i === 0 ? "th" : "td");
      if (i === 0) td.scope = "row";
      if (typeof c === "object" && c !== null) {
        td.textContent = c.text;
        if (c.className) td.className = c.className;
      } else {
        td.textContent = c;
      }
      tr.appendChild(td);
    });
    tbody.appendChild(tr);
    return tr;
  }

  function showAnalytics(answer) {
    const tbody = $("analytics").tBodies[0];
    tbody.textContent = "";
    const failed = answer.status !== 0;
    answer.cells.forEach((cell, i) => {
      let text = cell.text;
      if (i === 27) text = answer.statusText;
      else if (failed) text = "—";
      const tr = addRow(tbody, [cell.name, { text, className: i === 27 ? "" : "num" }, meaningOf(i)]);
      tr.dataset.result = cell.name;
    });
  }

  function cellValue(answer, name) {
    const c = answer.cells.find((x) => x.name === name);
    return c ? c.value : null;
  }

  function callBond(texts) {
    return api.call(kFunction, texts);
  }

  // The coupon dates around the value date, from the engine's own schedule:
  // the bond valued on each coupon date in turn gives the next one, and
  // valued the day before a coupon date the one before it.
  function showSchedule(texts, answer) {
    const tbody = $("schedule").tBodies[0];
    tbody.textContent = "";
    const at = (name) => info.arguments.findIndex((a) => a.name === name);
    const valueAt = at("VALUE_DATE");
    const redemption = cellValue(answer, "redemption date");
    const previous = cellValue(answer, "previous coupon date");
    const next = cellValue(answer, "next coupon date");
    const valueDate = api.isoToSerial(texts[valueAt]);
    const rows = [];
    // Two coupon dates before the current period's start.
    let earlier = [];
    let start = previous;
    for (let k = 0; k < 2 && start > 1; ++k) {
      const t = texts.slice();
      t[valueAt] = api.serialToIso(start - 1);
      const a = callBond(t);
      if (a.status !== 0) break;
      const p = cellValue(a, "previous coupon date");
      if (!(p > 1) || p >= start) break;
      earlier.unshift(p);
      start = p;
    }
    earlier.forEach((d) => rows.push([d, "coupon date"]));
    if (previous > 1) rows.push([previous, "coupon date: the current period starts"]);
    rows.push([valueDate, `value date: ${cellValue(answer, "accrued days")} days accrued, ${cellValue(answer, "days to next coupon")} to the next coupon`, "current"]);
    let date = next;
    for (let k = 0; k < 4 && date > 1; ++k) {
      rows.push([date, date === redemption ? "coupon date and redemption" : k === 0 ? "next coupon date" : "coupon date"]);
      if (redemption && date >= redemption) break;
      const t = texts.slice();
      t[valueAt] = api.serialToIso(date);
      const a = callBond(t);
      if (a.status !== 0) break;
      const n = cellValue(a, "next coupon date");
      if (!(n > date)) break;
      date = n;
    }
    if (redemption > 1 && !rows.some((r) => r[0] === redemption)) {
      rows.push([null, "…"]);
      rows.push([redemption, `redemption (${cellValue(answer, "coupons left")} coupons left)`]);
    }
    rows.forEach(([d, what, cls]) => addRow(tbody, [d === null ? "" : api.serialToIso(d) || String(d), what], cls));
  }

  // ---- The price-yield picture ----

  function niceStep(span, count) {
    const raw = span / count;
    const power = Math.pow(10, Math.floor(Math.log10(raw)));
    const f = raw / power;
    return (f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10) * power;
  }

  function svg(name, attributes, parent) {
    const e = document.createElementNS("http://www.w3.org/2000/svg", name);
    for (const [k, v] of Object.entries(attributes || {})) e.setAttribute(k, String(v));
    if (parent) parent.appendChild(e);
    return e;
  }

  // The clean price over semi-annual yields around the bond's, with the
  // duration tangent and the duration-plus-convexity approximation at the
  // point, both taken relative to the dirty price (the accrued interest does
  // not move with the yield).
  function showChart(texts, answer) {
    const box = $("chart");
    box.textContent = "";
    const y0 = cellValue(answer, "semi-annual yield");
    const clean = cellValue(answer, "clean price");
    const dirty = cellValue(answer, "dirty price");
    const duration = cellValue(answer, "modified duration SA");
    const convexity = cellValue(answer, "convexity SA");
    if (![y0, clean, dirty, duration, convexity].every(Number.isFinite)) return;
    const t = texts.slice();
    const driveType = info.arguments.findIndex((a) => a.name === "DRIVE_TYPE");
    const driveValue = info.arguments.findIndex((a) => a.name === "DRIVE_VALUE");
    t[driveType] = String(kSemiAnnualYield);
    const low = y0 - 4, high = y0 + 4, steps = 80;
    const curve = [], tangent = [], second = [];
    for (let i = 0; i <= steps; ++i) {
      const y = low + (high - low) * i / steps;
      t[driveValue] = String(y);
      const a = callBond(t);
      const p = a.status === 0 ? cellValue(a, "clean price") : null;
      if (p !== null) curve.push([y, p]);
      const dy = (y - y0) / 100;
      tangent.push([y, clean - duration * dirty * dy]);
      second.push([y, clean - duration * dirty * dy + 0.5 * convexity * dirty * dy * dy]);
    }
    const all = curve.concat(tangent, second).map((p) => p[1]);
    let pLow = Math.min(...all), pHigh = Math.max(...all);
    if (pHigh - pLow < 1e-9) { pLow -= 1; pHigh += 1; }
    const W = 640, H = 400, L = 60, R = 16, T = 16, B = 48;
    const x = (y) => L + (y - low) / (high - low) * (W - L - R);
    const yPix = (p) => T + (pHigh - p) / (pHigh - pLow) * (H - T - B);
    const root = svg("svg", { viewBox: `0 0 ${W} ${H}`, class: "chart", "aria-hidden": "true" }, box);
    const grid = svg("g", { class: "grid" }, root);
    const xs = niceStep(high - low, 8), ps = niceStep(pHigh - pLow, 6);
    for (let v = Math.ceil(low / xs) * xs; v <= high + 1e-9; v += xs) {
      svg("line", { x1: x(v), x2: x(v), y1: T, y2: H - B }, grid);
      const label = svg("text", { x: x(v), y: H - B + 18, class: "tick", "text-anchor": "middle" }, root);
      label.textContent = (Math.abs(v) < 1e-9 ? 0 : v).toFixed(xs < 1 ? 1 : 0);
    }
    for (let v = Math.ceil(pLow / ps) * ps; v <= pHigh + 1e-9; v += ps) {
      svg("line", { x1: L, x2: W - R, y1: yPix(v), y2: yPix(v) }, grid);
      const label = svg("text", { x: L - 6, y: yPix(v) + 4, class: "tick", "text-anchor": "end" }, root);
      label.textContent = v.toFixed(ps < 1 ? 1 : 0);
    }
    svg("rect", { x: L, y: T, width: W - L - R, height: H - T - B, class: "frame" }, root);
    const path = (points, cls) => svg("polyline", {
      points: points.filter((p) => p[1] >= pLow - 1e-9 && p[1] <= pHigh + 1e-9).map((p) => `${x(p[0]).toFixed(1)},${yPix(p[1]).toFixed(1)}`).join(" "),
      class: cls,
    }, root);
    path(curve, "curve");
    path(tangent, "tangent");
    path(second, "second");
    svg("circle", { cx: x(y0), cy: yPix(clean), r: 4, class: "point" }, root);
    const note = svg("text", { x: x(y0) + 8, y: yPix(clean) - 8, class: "note" }, root);
    note.textContent = `${clean.toFixed(2)} at ${y0.toFixed(3)} %`;
    const xl = svg("text", { x: (L + W - R) / 2, y: H - 8, "text-anchor": "middle", class: "axis" }, root);
    xl.textContent = "semi-annual yield (%)";
    const yl = svg("text", { x: 14, y: (T + H - B) / 2, "text-anchor": "middle", class: "axis", transform: `rotate(-90 14 ${(T + H - B) / 2})` }, root);
    yl.textContent = "clean price per 100";
    const legend = [
      ["curve", "clean price"],
      ["tangent", `duration tangent (modified duration ${duration.toFixed(2)})`],
      ["second", `duration + convexity (convexity ${convexity.toFixed(1)})`],
    ];
    legend.forEach(([cls, text], i) => {
      const ly = T + 16 + i * 18;
      svg("line", { x1: W - R - 300, x2: W - R - 272, y1: ly - 4, y2: ly - 4, class: cls }, root);
      const label = svg("text", { x: W - R - 266, y: ly, class: "legend" }, root);
      label.textContent = text;
    });
    $("chart-caption").textContent =
      `Clean price from ${low.toFixed(2)} % to ${high.toFixed(2)} % semi-annual yield; the approximations use the modified duration SA ${duration.toFixed(4)} and convexity SA ${convexity.toFixed(4)} on the dirty price ${dirty.toFixed(4)}.`;
  }

  // ---- One bond ----

  function driveUnit() {
    const select = $("f-DRIVE_TYPE");
    const text = select.options[select.selectedIndex] ? select.options[select.selectedIndex].textContent : "";
    const comma = text.lastIndexOf(", ");
    $("u-DRIVE_VALUE").textContent = comma >= 0 ? text.slice(comma + 2) : "";
  }

  function calculate() {
    const status = $("bond-status");
    status.className = "status";
    const texts = readForm();
    if (!texts) {
      clearResults();
      status.textContent = "Some terms cannot be used: see the messages beside them.";
      status.classList.add("failed");
      return;
    }
    let answer;
    try {
      answer = callBond(texts);
    } catch (e) {
      clearResults();
      status.textContent = "The calculation could not run: " + (e && e.message ? e.message : e);
      status.classList.add("failed");
      return;
    }
    if (answer.exit === 2) {
      clearResults();
      if (!showCallError(answer.error)) status.textContent = answer.error;
      else status.textContent = "Some terms cannot be used: see the messages beside them.";
      status.classList.add("failed");
      return;
    }
    showAnalytics(answer);
    if (answer.status !== 0) {
      $("schedule").tBodies[0].textContent = "";
      $("chart").textContent = "";
      $("chart-caption").textContent = "";
      status.textContent = `The calculation failed: ${answer.statusText}. No result exists for these terms.`;
      status.classList.add("failed");
      return;
    }
    status.textContent = `OK: clean price ${cellValue(answer, "clean price")}, AIBD yield ${cellValue(answer, "AIBD yield")} %.`;
    status.classList.add("ok");
    showSchedule(texts, answer);
    showChart(texts, answer);
  }

  // ---- Portfolio ----

  function parseCsv(text, limit) {
    const rows = [];
    let row = [], field = "", quoted = false, i = 0;
    for (; i < text.length && rows.length < limit; ++i) {
      const c = text[i];
      if (quoted) {
        if (c === '"' && text[i + 1] === '"') { field += '"'; ++i; }
        else if (c === '"') quoted = false;
        else field += c;
      } else if (c === '"') quoted = true;
      else if (c === ",") { row.push(field); field = ""; }
      else if (c === "\n") { row.push(field); rows.push(row); row = []; field = ""; }
      else if (c !== "\r") field += c;
    }
    if ((field !== "" || row.length > 0) && rows.length < limit) { row.push(field); rows.push(row); }
    return rows;
  }

  function showPreview(text, total) {
    const table = $("portfolio-preview");
    table.textContent = "";
    const rows = parseCsv(text, kPreviewRows + 1);
    if (rows.length === 0) return;
    const caption = document.createElement("caption");
    caption.textContent = total > kPreviewRows ? `The first ${kPreviewRows} of ${total} rows` : `All ${total} rows`;
    table.appendChild(caption);
    const head = table.createTHead().insertRow();
    rows[0].forEach((name) => { const th = document.createElement("th"); th.scope = "col"; th.textContent = name; head.appendChild(th); });
    const body = table.createTBody();
    rows.slice(1).forEach((r) => {
      const tr = body.insertRow();
      r.forEach((v) => { tr.insertCell().textContent = v; });
    });
  }

  // The worker's code: the module, the API and the loop, from the page's
  // own scripts, so that it runs from a file:// URL too.
  function workerMain() {
    const ready = BelvaneApi.load(BelvaneModule); // eslint-disable-line no-undef
    self.onmessage = async (event) => {
      const { bytes, name } = event.data;
      try {
        const api = await ready;
        let shown = 0;
        const answer = api.batch(bytes, {
          name,
          onProgress: (done, total) => {
            if (done - shown >= total / 100 || done === total) {
              shown = done;
              self.postMessage({ type: "progress", done, total });
            }
          },
        });
        self.postMessage({ type: "done", exit: answer.exit, output: answer.output, notes: answer.notes },
          [answer.output.buffer]);
      } catch (e) {
        self.postMessage({ type: "error", message: String(e && e.message ? e.message : e) });
      }
    };
  }

  let worker = null;
  function makeWorker() {
    const source = "var BelvaneModule = (function () { var _scriptDir; return (" + BelvaneModule.toString() +
      "); })();\nvar BelvaneApi = (" + BelvaneApi.factory.toString() + ")();\n(" + workerMain.toString() + ")();\n";
    const url = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
    const w = new Worker(url);
    URL.revokeObjectURL(url);
    return w;
  }

  let downloadUrl = null;
  function finishPortfolio(name, exit, output, notes) {
    $("portfolio-progress").value = 1;
    $("portfolio-progress-box").hidden = true;
    const pre = $("portfolio-notes");
    pre.textContent = notes;
    pre.hidden = notes.length === 0;
    const lines = notes.trim().split("\n");
    const summary = lines[lines.length - 1].replace(/^belvane: /, "");
    if (exit === 2 && output.length === 0) {
      $("m-portfolio").textContent = `${name} cannot be priced: ${summary}`;
      $("portfolio-summary").textContent = "";
      return;
    }
    $("portfolio-summary").textContent = `${name}: ${summary}.`;
    if (downloadUrl) URL.revokeObjectURL(downloadUrl);
    downloadUrl = URL.createObjectURL(new Blob([output], { type: "text/csv" }));
    const link = $("portfolio-download");
    link.href = downloadUrl;
    link.download = name.replace(/\.[^.]*$/, "") + "-priced.csv";
    link.hidden = false;
    const text = new TextDecoder().decode(output);
    const m = /(\d+) written/.exec(summary);
    showPreview(text, m ? +m[1] : 0);
  }

  function pricePortfolio(file) {
    $("m-portfolio").textContent = "";
    $("portfolio-summary").textContent = "";
    $("portfolio-notes").hidden = true;
    $("portfolio-download").hidden = true;
    $("portfolio-preview").textContent = "";
    if (!file) return;
    const box = $("portfolio-progress-box");
    box.hidden = false;
    $("portfolio-progress").value = 0;
    $("portfolio-progress-label").textContent = `Pricing ${file.name}`;
    file.arrayBuffer().then((buffer) => {
      let w;
      try {
        if (!worker) worker = makeWorker();
        w = worker;
      } catch (e) {
        // Without a worker the page prices it itself, and waits meanwhile.
        const answer = api.batch(new Uint8Array(buffer), { name: file.name });
        finishPortfolio(file.name, answer.exit, answer.output, answer.notes);
        return;
      }
      w.onmessage = (event) => {
        const m = event.data;
        if (m.type === "progress") $("portfolio-progress").value = m.total > 0 ? m.done / m.total : 1;
        else if (m.type === "done") finishPortfolio(file.name, m.exit, m.output, m.notes);
        else {
          box.hidden = true;
          $("m-portfolio").textContent = `${file.name} could not be priced: ${m.message}`;
        }
      };
      w.onerror = (event) => {
        box.hidden = true;
        $("m-portfolio").textContent = `The pricing stopped: ${event.message || "the worker failed"}`;
        worker = null;
      };
      w.postMessage({ bytes: new Uint8Array(buffer), name: file.name }, [buffer]);
    }, (e) => {
      box.hidden = true;
      $("m-portfolio").textContent = `${file.name} cannot be read: ${e && e.message ? e.message : e}`;
    });
  }

  function setUpPortfolio() {
    const input = $("portfolio-file");
    input.addEventListener("change", () => pricePortfolio(input.files[0]));
    const drop = $("drop");
    drop.addEventListener("dragover", (e) => { e.preventDefault(); drop.classList.add("over"); });
    drop.addEventListener("dragleave", () => drop.classList.remove("over"));
    drop.addEventListener("drop", (e) => {
      e.preventDefault();
      drop.classList.remove("over");
      const file = e.dataTransfer && e.dataTransfer.files[0];
      if (file) pricePortfolio(file);
    });
    // A file dropped anywhere else is not opened by the browser in place of the page.
    window.addEventListener("dragover", (e) => e.preventDefault());
    window.addEventListener("drop", (e) => e.preventDefault());
  }

  // ---- Start ----

  window.addEventListener("error", (e) => showLoadFailure("Something failed in the page: " + e.message));
  if (typeof BelvaneModule !== "function" || typeof BelvaneApi !== "object") {
    showLoadFailure("belvane.js or belvane_api.js is missing beside this page: the calculator cannot run.");
    return;
  }
  BelvaneApi.load(BelvaneModule).then((loaded) => {
    api = loaded;
    info = api.function(kFunction);
    $("version").textContent = api.version;
    $("footer-version").textContent = api.version;
    fillCodeSelects();
    driveUnit();
    const form = $("bond-form");
    form.addEventListener("submit", (e) => { e.preventDefault(); calculate(); });
    form.addEventListener("change", (e) => { if (e.target.id === "f-DRIVE_TYPE") driveUnit(); calculate(); });
    setUpPortfolio();
    calculate();
    document.body.dataset.ready = "true";
  }, (e) => showLoadFailure("The calculator could not start: " + (e && e.message ? e.message : e)));
})();
