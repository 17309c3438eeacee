// A remote application that cannot be reached: the error panel comes at once when the engine
// knows the frame's load has failed, and only a server that never answers gets the full wait.
// Written once for both builds (lib/target.mjs): the Linux binary, and halvorine.exe under Wine
// on the live engine when tests/win32/live/run runs it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer as createTcpServer } from 'node:net';
import { createServer as createTlsServer } from 'node:https';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startDesktop } from './lib/display.mjs';
import { notInNamespace, remoteOrigin, workDir } from './lib/env.mjs';
import { startFixture } from './lib/fixture.mjs';
import { loaderState } from './lib/paint.mjs';
import { check, waitFor } from './lib/process.mjs';
import { X11 } from './lib/x11.mjs';
import { ScreenGrabber } from './lib/xgrab.mjs';
import { prepare, start, stopAll, windows } from './lib/target.mjs';

// The bound the window must keep from a failure to the error panel: what it tells apart is a
// failure shown at once from one left to the loader's 60 s timeout. The window is filmed over an
// X connection of the test's own, a few milliseconds a frame, so the figure is the window's; a
// machine busy with other builds has taken just over 2 s, so the bound leaves room for that.
const FAILURE_SHOWN_MS = 5000;
// How long the loader page may take to paint first after the window is mapped: about 1 s on a
// quiet machine, up to 3 s measured here under load. Generous on purpose.
const FIRST_PAINT_MS = 8000;
const remoteHost = new URL(remoteOrigin).hostname;
const remotePort = Number(new URL(remoteOrigin).port || 443);

// A stand-in for the remote host that holds each connection, untouched, until the test lets it
// fail: so that the failure comes when the loader page is on screen, and the time to the error
// panel is the window's own. `failing` says how a held connection fails: 'reset' drops it with a
// reset, 'untrusted' answers the TLS handshake with a certificate of its own for the remote host
// that no CA on the machine vouches for, 'never' keeps it.
class StandIn {
  held = [];
  connections = [];

  async start(failing) {
    this.failing = failing;
    if (failing === 'untrusted') {
      const dir = workDir();
      const key = join(dir, 'untrusted.key');
      const cert = join(dir, 'untrusted.crt');
      await check('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
        '-days', '1', '-subj', `/CN=${remoteHost}`, '-addext', `subjectAltName=DNS:${remoteHost}`,
        '-keyout', key, '-out', cert]);
      this.tls = createTlsServer({ key: readFileSync(key), cert: readFileSync(cert) }, (req, res) => res.end('no'));
    }
    this.server = createTcpServer({ pauseOnConnect: true }, (socket) => {
      this.connections.push(performance.now());
      if (this.failing !== 'never' && this.failingNow) this.failOne(socket);
      else this.held.push(socket);
    });
    await new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(remotePort, '127.0.0.1', resolve);
    });
    return this;
  }

  // Lets every held connection fail, and every later one until hold(); returns when. An engine
  // may try again after a reset (Chromium does): it meets the same server.
  fail() {
    const at = performance.now();
    this.failingNow = true;
    for (const socket of this.held.splice(0)) this.failOne(socket);
    return at;
  }

  hold() {
    this.failingNow = false;
  }

  failOne(socket) {
    if (this.failing === 'reset') {
      socket.resetAndDestroy();
    } else if (this.failing === 'untrusted') {
      this.tls.emit('connection', socket);
      socket.resume();
    }
  }

  stop() {
    for (const socket of this.held.splice(0)) socket.destroy();
    return new Promise((resolve) => this.server.close(resolve));
  }
}

describe('a remote application that cannot be reached', { skip: notInNamespace }, () => {
  let desktop;
  let x11;

  let grabber;

  before(async () => {
    desktop = await startDesktop();
    x11 = new X11(desktop.display);
    grabber = await ScreenGrabber.open(desktop.display);
    await prepare();
  });

  after(async () => {
    grabber?.close();
    await stopAll();
    await desktop?.stop();
  });

  // Screenshots of the window until it shows state; returns when that was first seen, with the
  // screenshot saved for the record.
  async function seen(app, state, name, { timeoutMs = 15000 } = {}) {
    const g = await x11.geometry(await app.window());
    let image;
    const rect = { x: g.x, y: g.y, width: g.width, height: g.height };
    await waitFor(`the window to show ${state}`, async () => {
      image = (await grabber.grab(rect)).image();
      return loaderState(image) === state;
    }, { timeoutMs, intervalMs: 10 }).catch((error) => {
      throw new Error(`${error.message}\n${app.describe()}`);
    });
    const at = performance.now();
    await image.savePng(join(workDir(), `${name}.png`));
    return at;
  }

  // On the live engine: the failure reached the window as the frame's failed load, with the
  // web error status Chromium's network error maps to.
  const STATUS = { refused: 'cannot-connect', reset: 'connection-reset', untrusted: 'certificate-is-invalid' };
  function engineSaid(t, app, kind) {
    if (!app.frameFailures) return;
    const said = app.frameFailures();
    t.diagnostic(`the frame's failed loads: ${said.join(', ')}`);
    assert.ok(said.length > 0, `the engine told no failed frame load\n${app.describe()}`);
    if (STATUS[kind]) assert.ok(said.every((status) => status === STATUS[kind]), `${kind}: ${said.join(', ')}`);
  }

  async function clickTryAgain(app) {
    const g = await x11.geometry(await app.window());
    // The button sits in the middle, below the message.
    await x11.tool('xdotool', ['mousemove', String(g.x + 500), String(g.y + 368), 'click', '1']);
  }

  // Unresolved: the remote host's name taken out of the namespace's own hosts file (written in
  // place, as it is bind-mounted over /etc/hosts) while the test runs; there is no name server.
  test('unresolved: the error panel well before the timer', async (t) => {
    const hosts = readFileSync('/etc/hosts', 'utf8');
    const names = (line) => line.replace(/#.*/, '').trim().split(/\s+/).slice(1);
    writeFileSync('/etc/hosts', hosts.split('\n').filter((line) => !names(line).includes(remoteHost)).join('\n'));
    t.after(() => writeFileSync('/etc/hosts', hosts));
    const app = await start(desktop.display);
    t.after(() => app.stop());
    await app.window();
    const mapped = performance.now();
    const failed = await seen(app, 'error', 'unresolved-error');
    engineSaid(t, app, 'unresolved');
    t.diagnostic(`error panel ${Math.round(failed - mapped)} ms after the window was mapped`);
    assert.ok(failed - mapped <= FIRST_PAINT_MS + FAILURE_SHOWN_MS, `the error panel came ${Math.round(failed - mapped)} ms after the window was mapped`);
  });

  test('refused: the error panel well before the timer, and the remote application after Try Again once it answers', async (t) => {
    const app = await start(desktop.display);
    t.after(() => app.stop());
    await app.window();
    const mapped = performance.now();
    // The refusal comes as the page starts loading the frame, before it has painted anything;
    // how soon the panel shows is then the page's own start-up.
    const failed = await seen(app, 'error', 'refused-error');
    engineSaid(t, app, 'refused');
    t.diagnostic(`error panel ${Math.round(failed - mapped)} ms after the window was mapped`);
    assert.ok(failed - mapped <= FIRST_PAINT_MS + FAILURE_SHOWN_MS, `the error panel came ${Math.round(failed - mapped)} ms after the window was mapped`);

    const fixture = await startFixture();
    t.after(() => fixture.stop());
    const since = performance.now();
    await clickTryAgain(app);
    await fixture.waitForPageLoaded({ since });
    await seen(app, 'remote', 'refused-then-answered');
    assert.ok(app.proc.running, app.describe());
  });

  for (const failing of ['reset', 'untrusted']) {
    test(`${failing}: the error panel within ${FAILURE_SHOWN_MS} ms of the failure, and as fast again after Try Again`, async (t) => {
      const standIn = await new StandIn().start(failing);
      t.after(() => standIn.stop());
      const app = await start(desktop.display);
      t.after(() => app.stop());
      for (const [round, name] of [[1, 'first load'], [2, 'Try Again']]) {
        await waitFor(`connection ${round}`, () => standIn.held.length > 0, { timeoutMs: 15000 });
        await seen(app, 'spinner', `${failing}-${round}-loading`);
        // A page that has only just painted is still busy with its start (under load that took
        // over a second here); the failure is to meet a window that is up and waiting.
        await sleep(2000);
        const at = standIn.fail();
        const shown = await seen(app, 'error', `${failing}-${round}-error`);
        t.diagnostic(`${name}: error panel ${Math.round(shown - at)} ms after the failure`);
        assert.ok(shown - at <= FAILURE_SHOWN_MS, `${name}: the error panel came ${Math.round(shown - at)} ms after the failure`);
        engineSaid(t, app, failing);
        if (round === 1) {
          standIn.hold();
          await clickTryAgain(app);
        }
      }
    });
  }

  // For halvorine.exe, tests/win32/live/window.test.mjs holds the answer back instead.
  const neverSkip = windows && 'the live engine\'s window test covers a silent server';
  test('a server that never answers: still the spinner 10 s after the connection', { skip: neverSkip }, async (t) => {
    const standIn = await new StandIn().start('never');
    t.after(() => standIn.stop());
    const app = await start(desktop.display);
    t.after(() => app.stop());
    await waitFor('a connection', () => standIn.connections.length > 0, { timeoutMs: 15000 });
    await seen(app, 'spinner', 'never-loading');
    await sleep(Math.max(0, standIn.connections[0] + 10_000 - performance.now()));
    const g = await x11.geometry(await app.window());
    const image = await x11.screenshot({ x: g.x, y: g.y, width: g.width, height: g.height });
    await image.savePng(join(workDir(), 'never-10s.png'));
    assert.equal(loaderState(image), 'spinner');
  });
});
