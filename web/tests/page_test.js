// The page in headless chromium, driven through the DevTools protocol: a
// throw-away profile, every host name resolved to nothing and a proxy that
// leads nowhere, the page served by python's static server on 127.0.0.1
// and then opened from its file:// URL. Checks, against the native tool:
// the README's first bond, drop-down choices of accrual and driving types,
// a bad date's message, the example portfolio's download byte for byte and
// its notes, phone width, and that no request leaves 127.0.0.1.
//
//   node page_test.js SITE_DIR NATIVE_TOOL EXAMPLES_DIR [SCREENSHOT.png]
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { spawn, execFileSync } = require("child_process");
const { Cdp } = require("./cdp.js");

const [siteDir, toolArg, examplesDir, screenshotPath] = process.argv.slice(2);
if (!siteDir || !toolArg || !examplesDir) {
  console.error("usage: node page_test.js SITE_DIR NATIVE_TOOL EXAMPLES_DIR [SCREENSHOT.png]");
  process.exit(2);
}
const tool = toolArg && path.resolve(toolArg);
const chromiumPath = process.env.CHROMIUM || "chromium";
const kTimeout = 20000;

let failures = 0;
function check(ok, what, detail) {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}${!ok && detail ? "\n     " + detail : ""}`);
  if (!ok) ++failures;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Runs `command` and waits for a line of its output that matches `pattern`.
function startAndWait(command, args, stream, pattern, options) {
  const child = spawn(command, args, Object.assign({ stdio: ["ignore", "pipe", "pipe"] }, options));
  return new Promise((resolve, reject) => {
    let seen = "";
    const timer = setTimeout(() => reject(new Error(`${command} did not start: ${seen}`)), kTimeout);
    child[stream].on("data", (d) => {
      seen += d.toString();
      const m = pattern.exec(seen);
      if (m) { clearTimeout(timer); resolve({ child, match: m }); }
    });
    child.on("exit", (code) => { clearTimeout(timer); reject(new Error(`${command} exited with ${code}: ${seen}`)); });
  });
}

function native(args, cwd) {
  try {
    return { out: execFileSync(tool, args, { cwd, stdio: ["ignore", "pipe", "pipe"] }), err: "", code: 0 };
  } catch (e) {
    return { out: e.stdout, err: e.stderr.toString(), code: e.status };
  }
}

async function main() {
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), "belvane-page-"));
  const profile = path.join(scratch, "profile"), downloads = path.join(scratch, "downloads");
  fs.mkdirSync(profile);
  fs.mkdirSync(downloads);
  const children = [];
  try {
    const server = await startAndWait("/usr/bin/python3", ["-u", "-m", "http.server", "--bind", "127.0.0.1", "0"],
      "stdout", /port (\d+)/, { cwd: siteDir });
    children.push(server.child);
    const origin = `http://127.0.0.1:${server.match[1]}`;

    const browser = await startAndWait(chromiumPath, [
      "--headless", "--no-sandbox", `--user-data-dir=${profile}`, "--remote-debugging-port=0",
      "--remote-debugging-address=127.0.0.1", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
      "--proxy-server=http://127.0.0.1:9", "--proxy-bypass-list=127.0.0.1", "--no-first-run",
      "--no-default-browser-check", "--disable-background-networking", "--disable-component-update",
      "--disable-sync", "--disable-default-apps", "--disable-extensions", "--disable-gpu",
      "--metrics-recording-only", "--mute-audio", "--window-size=1000,1400", "about:blank",
    ], "stderr", /DevTools listening on (ws:\/\/\S+)/);
    children.push(browser.child);
    const cdp = await Cdp.connect(browser.match[1]);

    const { targetId } = await cdp.send("Target.createTarget", { url: "about:blank" });
    const { sessionId } = await cdp.send("Target.attachToTarget", { targetId, flatten: true });
    const page = (method, params) => cdp.send(method, params, sessionId);
    const requests = [];
    const problems = [];
    cdp.onEvent((m) => {
      if (m.sessionId !== sessionId) return;
      if (m.method === "Network.requestWillBeSent") requests.push(m.params.request.url);
      if (m.method === "Runtime.exceptionThrown") problems.push(JSON.stringify(m.params.exceptionDetails.exception || m.params.exceptionDetails.text));
      if (m.method === "Runtime.consoleAPICalled" && m.params.type === "error") problems.push(m.params.args.map((a) => a.value).join(" "));
    });
    await page("Network.enable");
    await page("Runtime.enable");
    await page("Page.enable");
    await cdp.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads, eventsEnabled: true });

    async function evaluate(expression) {
      const r = await page("Runtime.evaluate", { expression, awaitPromise: true, returnByValue: true });
      if (r.exceptionDetails) throw new Error(`${expression}: ${JSON.stringify(r.exceptionDetails)}`);
      return r.result.value;
    }
    async function waitFor(expression, what) {
      const end = Date.now() + kTimeout;
      while (Date.now() < end) {
        if (await evaluate(expression)) return true;
        await sleep(50);
      }
      throw new Error(`timed out waiting for ${what}; script errors: ${problems.join("\n") || "none"}; ` +
        `the page says: ${await evaluate("document.body ? document.body.innerText.slice(0, 400) : ''")}`);
    }
    async function key(code, keyName, text) {
      const base = { code, key: keyName, windowsVirtualKeyCode: keyName.length === 1 ? keyName.toUpperCase().charCodeAt(0) : { ArrowDown: 40, ArrowUp: 38, Tab: 9, Home: 36 }[keyName] };
      await page("Input.dispatchKeyEvent", Object.assign({ type: text ? "keyDown" : "rawKeyDown", text }, base));
      await page("Input.dispatchKeyEvent", Object.assign({ type: "keyUp" }, base));
    }
    async function typeDigits(digits) {
      for (const d of digits) await key("Digit" + d, d, d);
    }
    // Sets a text field as typing would, and tells the form.
    const setField = (name, value) => evaluate(`(() => { const f = document.getElementById("f-${name}");
      f.value = ${JSON.stringify(value)}; f.dispatchEvent(new Event("change", { bubbles: true })); return f.value; })()`);
    const resultText = (name) => evaluate(`(() => { const r = document.querySelector('#analytics tr[data-result="${name}"] td');
      return r ? r.textContent : null; })()`);
    const nativeValue = (args) => native(["call", "KVB_YC_STRAIGHT", ...args]).out.toString().trim();

    async function openPage(url) {
      await page("Page.navigate", { url });
      await waitFor(`document.body && document.body.dataset.ready === "true"`, `the page at ${url}`);
    }

    // ---- Over the static server ----
    await openPage(`${origin}/index.html`);
    const readme = ["7", "0", "5", "2000-03-15", "2", "6", "2005-06-15", "100", "0"];
    await setField("DRIVE_VALUE", "5");
    await setField("VALUE_DATE", "2000-03-15");
    await setField("CPA", "2");
    await setField("COUPON", "6");
    await setField("MAT_DATE", "2005-06-15");
    await setField("REDEM_PRICE", "100");
    await evaluate(`document.getElementById("f-DRIVE_TYPE").value = "0"; document.getElementById("f-ACC_TYPE").value = "0";
      document.getElementById("f-ACC_TYPE").dispatchEvent(new Event("change", { bubbles: true }))`);
    const clean = await resultText("clean price");
    check(clean !== null && clean.startsWith("104.845134523377") && clean === nativeValue(readme),
      `the README's first bond: clean price ${clean}`, `the tool gives ${nativeValue(readme)}`);
    const statusLine = await evaluate(`document.getElementById("bond-status").textContent`);
    check(/^OK/.test(statusLine), `its status line: ${statusLine}`);
    const scheduleRows = await evaluate(`document.querySelectorAll("#schedule tbody tr").length`);
    const nextCoupon = await evaluate(`[...document.querySelectorAll("#schedule tbody tr")].map((r) => r.textContent).join(" | ")`);
    check(scheduleRows >= 5 && nextCoupon.includes("1999-12-15") && nextCoupon.includes("2000-06-15"),
      `the coupon schedule around the value date: ${nextCoupon}`);
    const curvePoints = await evaluate(`(document.querySelector("#chart polyline.curve") || { getAttribute: () => "" }).getAttribute("points").split(" ").length`);
    check(curvePoints > 40 && await evaluate(`document.querySelectorAll("#chart polyline").length === 3`),
      `the price-yield picture: ${curvePoints} points on the curve, the two approximations`);

    if (screenshotPath) {
      await page("Emulation.setDeviceMetricsOverride", { width: 1100, height: 1250, deviceScaleFactor: 1, mobile: false });
      const shot = await page("Page.captureScreenshot", { format: "png", clip: { x: 0, y: 0, width: 1100, height: 1250, scale: 0.5 } });
      fs.writeFileSync(screenshotPath, Buffer.from(shot.data, "base64"));
      await page("Emulation.clearDeviceMetricsOverride");
      console.log(`     screenshot: ${screenshotPath}`);
    }

    // The accrual type picked from its drop-down with the keyboard: two
    // down from 30E/360 is actual/360.
    await evaluate(`document.getElementById("f-ACC_TYPE").focus()`);
    await key("ArrowDown", "ArrowDown");
    await key("ArrowDown", "ArrowDown");
    const accrual = await evaluate(`document.getElementById("f-ACC_TYPE").value`);
    const clean1 = await resultText("clean price");
    const want1 = nativeValue(["7", "0", "5", "2000-03-15", "2", "6", "2005-06-15", "100", "2"]);
    check(accrual === "2" && clean1 === want1 && clean1 !== clean, `accrual type ${accrual} from the drop-down: clean price ${clean1}`, `the tool gives ${want1}`);

    // The driving type: clean price (7), seven steps down from the AIBD yield.
    await evaluate(`document.getElementById("f-DRIVE_TYPE").focus()`);
    for (let i = 0; i < 7; ++i) await key("ArrowDown", "ArrowDown");
    await setField("DRIVE_VALUE", want1);
    const driving = await evaluate(`document.getElementById("f-DRIVE_TYPE").value`);
    const unit = await evaluate(`document.getElementById("u-DRIVE_VALUE").textContent`);
    const aibd = await resultText("AIBD yield");
    const wantAibd = nativeValue(["0", "7", want1, "2000-03-15", "2", "6", "2005-06-15", "100", "2"]);
    check(driving === "7" && aibd === wantAibd, `driving type ${driving} (${unit}) from the drop-down: AIBD yield ${aibd}`, `the tool gives ${wantAibd}`);

    // A failing calculation shows its status.
    await setField("CPA", "5");
    const failed = await evaluate(`document.getElementById("bond-status").textContent`);
    check(/518/.test(failed) && /Bad CPA/.test(failed), `coupons a year 5: "${failed}"`);
    await setField("CPA", "2");

    // A bad date typed into the date picker: 30 February 2000.
    await evaluate(`document.getElementById("f-VALUE_DATE").focus()`);
    await typeDigits("02302000");
    await evaluate(`document.getElementById("f-VALUE_DATE").dispatchEvent(new Event("change", { bubbles: true }))`);
    const dateMessage = await evaluate(`document.getElementById("m-VALUE_DATE").textContent`);
    const tableCleared = await evaluate(`document.querySelectorAll("#analytics tbody tr").length === 0`);
    check(/not a date/.test(dateMessage) && tableCleared, `a bad date: "${dateMessage}" beside the field, no results shown`);
    // A number the tool cannot read, named beside its field.
    await setField("VALUE_DATE", "2000-03-15");
    await setField("COUPON", "six");
    const couponMessage = await evaluate(`document.getElementById("m-COUPON").textContent`);
    check(couponMessage.length > 0, `a coupon of "six": "${couponMessage}"`);
    // A term a bond cannot do without, left empty.
    await setField("COUPON", "");
    const neededMessage = await evaluate(`document.getElementById("m-COUPON").textContent`);
    check(/needed/.test(neededMessage), `an empty coupon: "${neededMessage}"`);
    await setField("COUPON", "6");

    // The example portfolio, priced in the worker, downloaded.
    const expected = native(["batch", "portfolio.csv"], examplesDir);
    async function portfolio(where) {
      for (const f of fs.readdirSync(downloads)) fs.unlinkSync(path.join(downloads, f));
      const { root } = await page("DOM.getDocument", {});
      const { nodeId } = await page("DOM.querySelector", { nodeId: root.nodeId, selector: "#portfolio-file" });
      await page("DOM.setFileInputFiles", { nodeId, files: [path.resolve(examplesDir, "portfolio.csv")] });
      await waitFor(`!document.getElementById("portfolio-download").hidden || document.getElementById("m-portfolio").textContent !== ""`, "the priced portfolio");
      const message = await evaluate(`document.getElementById("m-portfolio").textContent`);
      check(message === "", `${where}: the portfolio priced without a message`, message);
      await evaluate(`document.getElementById("portfolio-download").click()`);
      const end = Date.now() + kTimeout;
      let file = null;
      while (Date.now() < end && !file) {
        const done = fs.readdirSync(downloads).filter((f) => !f.endsWith(".crdownload"));
        if (done.length) file = path.join(downloads, done[0]);
        else await sleep(50);
      }
      await sleep(100);
      const got = file ? fs.readFileSync(file) : Buffer.alloc(0);
      check(file !== null && Buffer.compare(got, expected.out) === 0,
        `${where}: the downloaded ${file ? path.basename(file) : "(nothing)"} is belvane batch's output byte for byte (${got.length} bytes)`);
      const notes = await evaluate(`document.getElementById("portfolio-notes").textContent`);
      check(notes === expected.err, `${where}: the notes are belvane batch's standard error`, `page:\n${notes}\ntool:\n${expected.err}`);
      const preview = await evaluate(`document.querySelectorAll("#portfolio-preview tbody tr").length`);
      const rowsIn = fs.readFileSync(path.resolve(examplesDir, "portfolio.csv"), "utf8").trim().split("\n").length - 1;
      check(preview === rowsIn, `${where}: ${rowsIn} rows in, ${preview} rows in the preview`);
    }
    await portfolio("served");

    // A portfolio the batch refuses: its message beside the file field, no download.
    const refused = path.join(scratch, "no-coupon.csv");
    fs.writeFileSync(refused, "ID,DRIVE_TYPE,DRIVE_VALUE,VALUE_DATE,CPA,MAT_DATE,REDEM_PRICE,ACC_TYPE\nx,0,5,2024-03-15,2,2030-06-15,100,0\n");
    {
      const { root } = await page("DOM.getDocument", {});
      const { nodeId } = await page("DOM.querySelector", { nodeId: root.nodeId, selector: "#portfolio-file" });
      await page("DOM.setFileInputFiles", { nodeId, files: [refused] });
      await waitFor(`document.getElementById("m-portfolio").textContent !== ""`, "the refused portfolio's message");
      const message = await evaluate(`document.getElementById("m-portfolio").textContent`);
      const hidden = await evaluate(`document.getElementById("portfolio-download").hidden`);
      const want = native(["batch", refused]).err.trim().split("\n").pop().replace(/^belvane: /, "").replace(refused, "no-coupon.csv");
      check(/COUPON/.test(message) && hidden && message.endsWith(want), `a portfolio without COUPON: "${message}", no download`, `the tool says: ${want}`);
    }

    // Phone width: nothing wider than the screen but the tables' own scrolling.
    await page("Emulation.setDeviceMetricsOverride", { width: 360, height: 740, deviceScaleFactor: 2, mobile: true });
    await sleep(200);
    const width = await evaluate(`document.documentElement.scrollWidth`);
    check(width <= 360, `at phone width the page is ${width} px wide`);
    await page("Emulation.clearDeviceMetricsOverride");

    // Keyboard: Tab reaches the form's fields and the Calculate button.
    await evaluate(`document.activeElement.blur(); window.scrollTo(0, 0)`);
    const reached = new Set();
    for (let i = 0; i < 40; ++i) {
      await key("Tab", "Tab");
      reached.add(await evaluate(`document.activeElement.id`));
    }
    check(["f-DRIVE_TYPE", "f-DRIVE_VALUE", "f-VALUE_DATE", "f-ACC_TYPE", "calculate"].every((id) => reached.has(id)),
      "Tab reaches the driving type, value, value date, accrual type and Calculate");

    // ---- From the file:// URL ----
    await openPage("file://" + path.resolve(siteDir, "index.html"));
    const cleanFile = await resultText("clean price");
    check(cleanFile === nativeValue(readme), `file://: the README's first bond, clean price ${cleanFile}`);
    await portfolio("file://");

    const outside = requests.filter((u) => !u.startsWith(origin + "/") && !/^(file|data|blob):/.test(u) && u !== "about:blank");
    check(outside.length === 0, `${requests.length} requests, none beyond 127.0.0.1`, outside.join(", "));
    check(problems.length === 0, "no script errors", problems.join("\n"));
    cdp.close();
  } finally {
    for (const c of children.reverse()) c.kill("SIGTERM");
    await sleep(300);
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  console.log(failures === 0 ? "the page passes" : `${failures} checks failed`);
  process.exit(failures === 0 ? 0 : 1);
}

main().catch((e) => { console.error(e.stack || String(e)); process.exit(1); });
