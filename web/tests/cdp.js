// A small client of the DevTools protocol over a WebSocket of its own (the
// Node of Debian 12 has no WebSocket client built in): enough of RFC 6455
// for one local connection, text frames of any length, masked as a client
// must mask them.
"use strict";
const net = require("net");
const crypto = require("crypto");

class Cdp {
  constructor(socket) {
    this.socket = socket;
    this.buffer = Buffer.alloc(0);
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.fragments = [];
    socket.on("data", (data) => this.receive(data));
    socket.on("error", (e) => this.failAll(e));
    socket.on("close", () => this.failAll(new Error("the browser closed the connection")));
  }

  static connect(wsUrl) {
    const url = new URL(wsUrl);
    return new Promise((resolve, reject) => {
      const socket = net.connect(+url.port, url.hostname);
      const key = crypto.randomBytes(16).toString("base64");
      let head = Buffer.alloc(0);
      const onData = (data) => {
        head = Buffer.concat([head, data]);
        const end = head.indexOf("\r\n\r\n");
        if (end < 0) return;
        socket.removeListener("data", onData);
        const status = head.slice(0, end).toString().split("\r\n")[0];
        if (!/ 101 /.test(status)) {
          reject(new Error("the DevTools endpoint refused the WebSocket: " + status));
          return;
        }
        const cdp = new Cdp(socket);
        const rest = head.slice(end + 4);
        if (rest.length) cdp.receive(rest);
        resolve(cdp);
      };
      socket.on("data", onData);
      socket.once("error", reject);
      socket.write(`GET ${url.pathname}${url.search} HTTP/1.1\r\nHost: ${url.host}\r\n` +
        `Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ${key}\r\n` +
        "Sec-WebSocket-Version: 13\r\n\r\n");
    });
  }

  failAll(error) {
    for (const { reject } of this.pending.values()) reject(error);
    this.pending.clear();
  }

  sendFrame(opcode, payload) {
    const mask = crypto.randomBytes(4);
    let header;
    if (payload.length < 126) {
      header = Buffer.from([0x80 | opcode, 0x80 | payload.length]);
    } else if (payload.length < 65536) {
      header = Buffer.alloc(4);
      header[0] = 0x80 | opcode; header[1] = 0x80 | 126; header.writeUInt16BE(payload.length, 2);
    } else {
      header = Buffer.alloc(10);
      header[0] = 0x80 | opcode; header[1] = 0x80 | 127; header.writeBigUInt64BE(BigInt(payload.length), 2);
    }
    const masked = Buffer.alloc(payload.length);
    for (let i = 0; i < payload.length; ++i) masked[i] = payload[i] ^ mask[i & 3];
    this.socket.write(Buffer.concat([header, mask, masked]));
  }

  receive(data) {
    this.buffer = Buffer.concat([this.buffer, data]);
    for (;;) {
      const b = this.buffer;
      if (b.length < 2) return;
      const fin = (b[0] & 0x80) !== 0, opcode = b[0] & 0x0f;
      let length = b[1] & 0x7f, at = 2;
      if (length === 126) { if (b.length < 4) return; length = b.readUInt16BE(2); at = 4; }
      else if (length === 127) { if (b.length < 10) return; length = Number(b.readBigUInt64BE(2)); at = 10; }
      if (b.length < at + length) return;
      const payload = b.slice(at, at + length);
      this.buffer = b.slice(at + length);
      if (opcode === 0x9) { this.sendFrame(0xa, payload); continue; }  // ping
      if (opcode === 0x8) { this.socket.end(); return; }
      this.fragments.push(payload);
      if (!fin) continue;
      const message = JSON.parse(Buffer.concat(this.fragments).toString("utf8"));
      this.fragments = [];
      this.dispatch(message);
    }
  }

  dispatch(message) {
    if (message.id !== undefined && this.pending.has(message.id)) {
      const { resolve, reject, method } = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (message.error) reject(new Error(`${method}: ${message.error.message}`));
      else resolve(message.result);
      return;
    }
    for (const listener of this.listeners.slice()) listener(message);
  }

  // A command, to the browser or to a page's session.
  send(method, params, sessionId) {
    const id = this.nextId++;
    const message = { id, method, params: params || {} };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.sendFrame(0x1, Buffer.from(JSON.stringify(message)));
    });
  }

  onEvent(listener) { this.listeners.push(listener); }

  close() { this.socket.destroy(); }
}

module.exports = { Cdp };
