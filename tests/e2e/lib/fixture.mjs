// The TLS fixture: serves the remote application, and a second ("foreign") origin, on their
// real host names inside the test namespace.
//
// The remote page paints itself in REMOTE_COLOUR and keeps an EventSource open to its own
// origin, through which a test tells it what to post to the window that frames it. Every
// request is recorded, so a test can see that the frame was loaded and by whom.
import { createServer } from 'node:https';
import { createSecureContext } from 'node:tls';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { randomUUID } from 'node:crypto';
import { certDir, foreignOrigin as defaultForeign, remoteOrigin as defaultRemote } from './env.mjs';
import { waitFor, withDeadline } from './process.mjs';

// The remote page's colour: far from the loader's #191920, from white and from black, so a
// screenshot tells at once whether the frame shows.
export const REMOTE_COLOUR = [0x2a, 0xa0, 0x5a];

// The shell serves its loader page under this origin; only it may frame the remote page.
export const SHELL_ORIGIN = 'app://localhost';
// The same page as the Windows build serves it (tests/win32/live runs it against this fixture).
export const WINDOWS_SHELL_ORIGIN = 'http://app.localhost';

const remotePage = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Remote application</title>
<style>html, body { margin: 0; height: 100%; background: rgb(${REMOTE_COLOUR.join(', ')}); }</style>
</head><body><script>
'use strict';
const pageId = Math.random().toString(36).slice(2);
// Script errors show up in the fixture's request log: the page has no console a test can read.
function report(what) {
  fetch('/__fixture/report?page=' + pageId + '&what=' + encodeURIComponent(what), { method: 'POST' });
}
window.addEventListener('error', (event) => report('error: ' + event.message));
// keepalive: a message such as "close" may end this document right after it is posted.
function ack(command) {
  fetch('/__fixture/ack', { method: 'POST', keepalive: true, body: JSON.stringify({ id: command.id, page: pageId }) });
}
const commands = {
  post(command) {
    window.parent.postMessage(command.message, '*');
    ack(command);
  },
  // Adds elements to the page, for the test to click on.
  html(command) {
    document.body.insertAdjacentHTML('beforeend', command.html);
    ack(command);
  },
  frame(command) {
    const frame = document.createElement('iframe');
    frame.style.display = 'none';
    frame.src = command.origin + '/__fixture/poster?command=' + encodeURIComponent(JSON.stringify(command));
    document.body.appendChild(frame);
  },
  // Runs script in this page, a moment after the order is acknowledged (it may never return).
  run(command) {
    ack(command);
    setTimeout(() => new Function(command.script)(), 200);
  },
  // Frames a page of another origin that runs script: an advertisement or a widget gone bad.
  stranger(command) {
    const frame = document.createElement('iframe');
    frame.style.cssText = command.style || 'display: none';
    frame.src = command.origin + '/__fixture/stranger?script=' + encodeURIComponent(command.script);
    document.body.appendChild(frame);
    ack(command);
  },
};
function listen() {
  const events = new EventSource('/__fixture/events?page=' + pageId);
  events.onopen = () => report('open');
  events.onerror = () => report('events failed');
  events.onmessage = (event) => {
    const command = JSON.parse(event.data);
    commands[command.op](command);
  };
  return events;
}
let events = listen();
// A navigation of the top-level frame, even one that is then turned away, stops the loads of
// every frame in the window, this stream among them: listen again.
setInterval(() => {
  if (events.readyState === EventSource.CLOSED) events = listen();
}, 250);
// What reaches this page from its own frames (a foreign page posting to its parent).
window.addEventListener('message', (event) => report('message from ' + event.origin + ': ' + JSON.stringify(event.data)));
// Where presses land, so a test can tell whether the page itself got one or something lying
// over the frame took it.
document.addEventListener('mousedown', (event) => report('mousedown ' + event.clientX + ',' + event.clientY));
window.addEventListener('load', () => fetch('/__fixture/loaded?page=' + pageId, { method: 'POST' }));
</script></body></html>
`;

// A page of another origin inside the remote application: it runs `script`, and when `link` is
// given it is one link to that address, covering the page, that targets the top-level frame.
const escapeHtml = (text) => text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
const strangerPage = (script, link) => `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Stranger</title>
<style>html, body { margin: 0; height: 100%; background: rgb(192, 64, 32); } a { display: block; height: 100%; }</style>
</head><body>${link ? `<a target="_top" href="${escapeHtml(link)}"></a>` : ''}<script>${script.replace(/<\//g, '<\\/')}</script></body></html>
`;

const posterPage = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Foreign page</title></head><body><script>
'use strict';
const command = JSON.parse(new URLSearchParams(location.search).get('command'));
(command.target === 'top' ? window.top : window.parent).postMessage(command.message, '*');
fetch('/__fixture/ack', { method: 'POST', keepalive: true, body: JSON.stringify({ id: command.id, origin: location.origin }) });
</script></body></html>
`;

function originOf(host) {
  try {
    return new URL(`https://${host}`).origin;
  } catch {
    return `https://${host}`;
  }
}

function readBody(req) {
  return new Promise((resolve) => {
    let body = '';
    req.setEncoding('utf8');
    req.on('data', (chunk) => (body += chunk));
    req.on('end', () => resolve(body));
    req.on('error', () => resolve(body));
  });
}

export class Fixture {
  constructor({ remoteOrigin = defaultRemote, foreignOrigin = defaultForeign } = {}) {
    this.remoteOrigin = new URL(remoteOrigin).origin;
    this.foreignOrigin = new URL(foreignOrigin).origin;
    this.requests = [];
    this.servers = [];
    this.sockets = new Set();
    this.streams = new Set(); // open EventSource responses of remote pages
    this.acks = new Map(); // command id -> resolve
    this.pageDelayMs = 0; // Infinity withholds the page until releasePage()
    this.withheld = new Set();
    this.routes = []; // (req, res, url) => true when answered; asked first, for the remote origin
  }

  // Adds routes of the remote application's own (the benchmarks' heavier pages).
  use(handler) {
    this.routes.push(handler);
    return this;
  }

  async start() {
    const dir = certDir();
    const context = (name) => ({
      key: readFileSync(join(dir, `${name}.key`)),
      cert: readFileSync(join(dir, `${name}.crt`)),
    });
    const contexts = new Map([
      [new URL(this.remoteOrigin).hostname, createSecureContext(context('remote'))],
      [new URL(this.foreignOrigin).hostname, createSecureContext(context('foreign'))],
    ]);
    const ports = new Set([this.remoteOrigin, this.foreignOrigin].map((o) => Number(new URL(o).port || 443)));
    for (const port of ports) {
      const server = createServer(
        {
          ...context('remote'),
          SNICallback: (name, done) => done(null, contexts.get(name.toLowerCase()) ?? contexts.values().next().value),
        },
        (req, res) =>
          this.handle(req, res).catch((error) => {
            // A broken request must not take the test process down; the test sees the 500.
            if (!res.headersSent) res.writeHead(500, { 'Content-Type': 'text/plain' });
            res.end(`${error.stack}\n`);
          }),
      );
      server.on('connection', (socket) => {
        this.sockets.add(socket);
        socket.on('close', () => this.sockets.delete(socket));
      });
      await withDeadline(
        `fixture to listen on 127.0.0.1:${port}`,
        new Promise((resolve, reject) => {
          server.once('error', reject);
          server.listen(port, '127.0.0.1', resolve);
        }),
        5000,
      );
      this.servers.push(server);
    }
    return this;
  }

  async stop() {
    this.releasePage();
    for (const socket of this.sockets) socket.destroy();
    await Promise.all(this.servers.map((server) => new Promise((resolve) => server.close(resolve))));
    this.servers = [];
  }

  // Page requests from now on are answered after ms (Infinity: not until releasePage()).
  delayPage(ms) {
    this.pageDelayMs = ms;
  }

  // Answers the page requests that are being held back, and the later ones at once.
  releasePage() {
    this.pageDelayMs = 0;
    for (const release of this.withheld) release();
    this.withheld.clear();
  }

  async handle(req, res) {
    const url = new URL(req.url, 'https://placeholder');
    const origin = originOf(req.headers.host ?? '');
    const record = {
      at: performance.now(),
      method: req.method,
      origin,
      path: url.pathname,
      query: url.search,
      headers: req.headers,
    };
    this.requests.push(record);
    const isRemote = origin === this.remoteOrigin;
    const isForeign = origin === this.foreignOrigin;
    const route = `${req.method} ${url.pathname}`;
    if (isRemote && this.routes.some((handler) => handler(req, res, url))) return;

    if (route === 'POST /__fixture/ack') {
      const body = JSON.parse((await readBody(req)) || '{}');
      record.ack = body;
      this.acks.get(body.id)?.(body);
      res.writeHead(204, { 'Cache-Control': 'no-store' }).end();
      return;
    }
    if (route === 'POST /__fixture/report') {
      record.report = url.searchParams.get('what');
      res.writeHead(204, { 'Cache-Control': 'no-store' }).end();
      return;
    }
    if (isRemote && route === 'POST /__fixture/loaded') {
      record.page = url.searchParams.get('page');
      res.writeHead(204, { 'Cache-Control': 'no-store' }).end();
      return;
    }
    if (isRemote && route === 'GET /') {
      if (this.pageDelayMs > 0) {
        await new Promise((resolve) => {
          const release = () => {
            clearTimeout(timer);
            resolve();
          };
          const timer = Number.isFinite(this.pageDelayMs) ? setTimeout(release, this.pageDelayMs) : null;
          this.withheld.add(release);
        });
      }
      record.servedAt = performance.now();
      res.writeHead(200, {
        'Content-Type': 'text/html; charset=utf-8',
        'Content-Security-Policy': `frame-ancestors ${SHELL_ORIGIN} ${WINDOWS_SHELL_ORIGIN}`,
        'Cache-Control': 'no-store',
      });
      res.end(remotePage);
      return;
    }
    if (isRemote && route === 'GET /__fixture/events') {
      res.writeHead(200, {
        'Content-Type': 'text/event-stream',
        'Cache-Control': 'no-store',
        'X-Content-Type-Options': 'nosniff',
        Connection: 'keep-alive',
      });
      // A comment line first: some engines hold back the start of a response for sniffing.
      res.write(`:${' '.repeat(2048)}\n\n`);
      const stream = { res, page: url.searchParams.get('page'), at: performance.now() };
      this.streams.add(stream);
      req.on('close', () => this.streams.delete(stream));
      return;
    }
    if (route === 'GET /__fixture/stranger') {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
      res.end(strangerPage(url.searchParams.get('script') ?? '', url.searchParams.get('link')));
      return;
    }
    // A file offered for download, of `size` bytes, under the name `name`.
    if (route === 'GET /__fixture/download') {
      const size = Number(url.searchParams.get('size') ?? 1024);
      res.writeHead(200, {
        'Content-Type': 'application/octet-stream',
        'Content-Disposition': `attachment; filename="${url.searchParams.get('name') ?? 'file.bin'}"`,
        'Content-Length': String(size),
        'Cache-Control': 'no-store',
      });
      res.end(Buffer.alloc(size, 0x41));
      return;
    }
    // Where a form posts; the request log is what a test looks at.
    if (route === 'POST /__fixture/sink' || route === 'GET /__fixture/sink') {
      record.body = await readBody(req);
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' }).end('<p>sink</p>');
      return;
    }
    if (isForeign && route === 'GET /__fixture/poster') {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
      res.end(posterPage);
      return;
    }
    res.writeHead(404, { 'Content-Type': 'text/plain', 'Cache-Control': 'no-store' }).end('not found\n');
  }

  // Requests for the remote application's page, in arrival order.
  pageRequests() {
    return this.requests.filter((r) => r.method === 'GET' && r.origin === this.remoteOrigin && r.path === '/');
  }

  // What the pages reported (script errors, messages the remote page received, presses), in
  // order; only the reports that arrived after since (a performance.now() time) when given.
  reports({ since = 0 } = {}) {
    return this.requests
      .filter((r) => r.report !== undefined && r.at > since)
      .map((r) => ({ origin: r.origin, what: r.report }));
  }

  // Waits until a remote page is connected and listening for commands. With since (a
  // performance.now() time) only a page that connected after it counts, so a page of an earlier
  // start that is still going away is not taken for the new one.
  waitForPage({ since = 0, timeoutMs = 15000 } = {}) {
    return waitFor(
      'the remote page to connect to the fixture',
      () => [...this.streams].filter((s) => s.at > since).at(-1),
      { timeoutMs },
    );
  }

  // Waits until a remote page's own load event has fired (one that reported after since,
  // a performance.now() time).
  waitForPageLoaded({ since = 0, timeoutMs = 15000 } = {}) {
    return waitFor(
      'the remote page to finish loading',
      () => this.requests.find((r) => r.path === '/__fixture/loaded' && r.at > since),
      { timeoutMs },
    );
  }

  async command(command, timeoutMs, since = 0) {
    const stream = await this.waitForPage({ since, timeoutMs });
    const id = randomUUID();
    const acked = new Promise((resolve) => this.acks.set(id, resolve));
    stream.res.write(`data: ${JSON.stringify({ ...command, id })}\n\n`);
    try {
      return await withDeadline(`the page to carry out ${JSON.stringify(command)}`, acked, timeoutMs);
    } finally {
      this.acks.delete(id);
    }
  }

  // The remote page posts message to the window that frames it (targetOrigin "*"). since picks
  // the page as waitForPage does.
  post(message, { since = 0, timeoutMs = 10000 } = {}) {
    return this.command({ op: 'post', message }, timeoutMs, since);
  }

  // The remote page adds html to its body.
  addHtml(html, { since = 0, timeoutMs = 10000 } = {}) {
    return this.command({ op: 'html', html }, timeoutMs, since);
  }

  // The remote page opens a frame of the foreign origin, whose page posts message to its top
  // window (target "top") or to the remote page (target "parent").
  postFromForeign(message, { target = 'top', origin = this.foreignOrigin, since = 0, timeoutMs = 10000 } = {}) {
    return this.command({ op: 'frame', origin, target, message }, timeoutMs, since);
  }

  // The remote page runs script, a moment after it has acknowledged the order.
  run(script, { since = 0, timeoutMs = 10000 } = {}) {
    return this.command({ op: 'run', script }, timeoutMs, since);
  }

  // The remote page frames a page of another origin (the foreign one by default) that runs
  // script; style places the frame (hidden by default).
  stranger(script, { style = '', origin = this.foreignOrigin, since = 0, timeoutMs = 10000 } = {}) {
    return this.command({ op: 'stranger', script, style, origin }, timeoutMs, since);
  }
}

export async function startFixture(options) {
  return new Fixture(options).start();
}
