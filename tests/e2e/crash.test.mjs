// The engine's web process ending abnormally: the window loads the remote application again,
// and a page that keeps bringing the engine down ends on the error panel instead of a loop.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { launchLoaded } from './lib/app.mjs';
import { notInNamespace, workDir } from './lib/env.mjs';
import { loaderState } from './lib/paint.mjs';
import { descendantsOf, stillRunning } from './lib/procfs.mjs';
import { exitOf, waitFor } from './lib/process.mjs';
import { desktopWithFixture } from './lib/suite.mjs';

// The bound the issue sets from a crash to the remote application loaded again; the reload
// itself starts at once, and a loaded machine takes 1 to 3 s to load the two pages.
const BACK_WITHIN_MS = 5000;
// After the error panel: long enough for a reload loop to show itself several times over.
const NO_LOOP_MS = 12000;

// comm is cut to 15 characters: "WebKitWebProcess" shows as "WebKitWebProces".
const webProcesses = (app) => descendantsOf(app.pid).filter((p) => p.name.startsWith('WebKitWebProces'));

// Sends SIGSEGV to the web processes until they have ended; returns when the last one went.
// The engine's own SIGSEGV handler takes the first signal (it is there for faults of its own),
// finds no fault of its own and hands the signal back to the default action: the next one ends
// the process as a crash.
async function crashEngine(app) {
  const victims = await waitFor('a web process', () => {
    const found = webProcesses(app);
    return found.length > 0 ? found : null;
  }, { timeoutMs: 10000 });
  for (let attempt = 0; attempt < 5; attempt++) {
    const alive = stillRunning(victims);
    if (alive.length === 0) break;
    const at = performance.now();
    for (const p of alive) process.kill(p.pid, 'SIGSEGV');
    await sleep(300);
    if (stillRunning(victims).length === 0) return at;
  }
  throw new Error(`the web processes survived SIGSEGV: ${JSON.stringify(stillRunning(victims))}`);
}

describe('the web process ends abnormally', { skip: notInNamespace }, () => {
  let desktop;
  let fixture;
  let x11;

  desktopWithFixture((made) => {
    ({ desktop, fixture, x11 } = made);
  });

  async function shot(app, name) {
    const g = await x11.geometry(await app.window());
    const image = await x11.screenshot({ x: g.x, y: g.y, width: g.width, height: g.height });
    await image.savePng(join(workDir(), `${name}.png`));
    return loaderState(image);
  }

  test(`after a crash the remote application is back within ${BACK_WITHIN_MS} ms and "close" still ends the program with 0`, async (t) => {
    const app = await launchLoaded(desktop.display, fixture);
    t.after(() => app.stop());
    const crashed = await crashEngine(app);
    await fixture.waitForPageLoaded({ since: crashed, timeoutMs: 15000 });
    const back = performance.now() - crashed;
    t.diagnostic(`the remote page loaded again ${Math.round(back)} ms after the crash`);
    assert.ok(back <= BACK_WITHIN_MS, `back after ${Math.round(back)} ms`);
    await fixture.waitForPage({ since: crashed });
    assert.deepEqual(await x11.windowsOfPid(app.pid, { visible: true }), [await app.window()], 'the same one window');
    fixture.post('close', { since: crashed, timeoutMs: 5000 }).catch(() => {});
    const exit = await app.proc.waitExit(10000);
    assert.deepEqual(exitOf(exit), { code: 0, signal: null }, app.proc.describe());
  });

  test('three crashes within a minute end on the error panel, with the bridge script live, until Try Again', async (t) => {
    const app = await launchLoaded(desktop.display, fixture);
    t.after(() => app.stop());
    const first = performance.now();
    for (const round of [1, 2]) {
      const crashed = await crashEngine(app);
      await fixture.waitForPageLoaded({ since: crashed, timeoutMs: 15000 });
      t.diagnostic(`crash ${round}: loaded again ${Math.round(performance.now() - crashed)} ms later`);
    }
    const third = await crashEngine(app);
    await waitFor('the error panel', async () => (await shot(app, 'crash-3-error')) === 'error', { timeoutMs: 15000, intervalMs: 0 });
    t.diagnostic(`crash 3: error panel ${Math.round(performance.now() - third)} ms later, ${Math.round(performance.now() - first)} ms after the first`);
    assert.ok(performance.now() - first < 60000, 'the three crashes came within a minute');

    const requests = fixture.pageRequests().length;
    await sleep(NO_LOOP_MS);
    assert.equal(fixture.pageRequests().length, requests, 'the remote application was not requested again');
    assert.equal(await shot(app, 'crash-3-later'), 'error', 'still the error panel');
    assert.ok(app.proc.running, app.proc.describe());

    // Left of the drag region, only the bridge script's listener makes the top strip a handle:
    // it was evaluated again in the reloaded page.
    const id = await app.window();
    const from = await x11.geometry(id);
    await x11.drag({ x: from.x + 30, y: from.y + 20 }, { x: from.x + 130, y: from.y + 80 });
    await waitFor('the window to move', async () => {
      const now = await x11.geometry(id);
      return now.x !== from.x || now.y !== from.y;
    }, { timeoutMs: 5000 });

    const since = performance.now();
    const g = await x11.geometry(id);
    await x11.tool('xdotool', ['mousemove', String(g.x + 500), String(g.y + 368), 'click', '1']);
    await fixture.waitForPageLoaded({ since, timeoutMs: 15000 });
    await fixture.waitForPage({ since });
    fixture.post('close', { since, timeoutMs: 5000 }).catch(() => {});
    const exit = await app.proc.waitExit(10000);
    assert.deepEqual(exitOf(exit), { code: 0, signal: null }, app.proc.describe());
  });
});
