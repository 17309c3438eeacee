// The engine's renderer killed under halvorine.exe on the live engine: the window loads the
// remote application again (ProcessFailed, then the first page anew), and "close" from it still
// ends the program with 0; three crashes within a minute end on the error panel until the user
// presses "Try Again".
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { loaderState } from '../../e2e/lib/paint.mjs';
import { exitOf, GiveUp, waitFor } from '../../e2e/lib/process.mjs';
import { launchLoaded, liveDesktop, notLive, TITLE } from './lib/live.mjs';

const commandLine = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
  } catch {
    return [];
  }
};
// Chromium's renderers of web pages (the page and the frames in it share one), by the command
// line they rewrite into one string; not the one of Chromium's own user interface, whose end
// takes the browser down with it. Chromium's zygote lets its
// renderers go, so they are not the engine host's descendants; the namespace holds one test's
// Chromium at a time.
const renderers = () =>
  readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number)
    .filter((pid) => {
      const line = commandLine(pid).join(' ');
      return line.includes('--type=renderer') && !line.includes('--top-chrome-webui');
    });

// Kills every renderer and waits until they are gone; returns when that began.
async function crashEngine() {
  const victims = await waitFor('a renderer', () => {
    const found = renderers();
    return found.length > 0 ? found : null;
  }, { timeoutMs: 10000 });
  const at = performance.now();
  for (const pid of victims) process.kill(pid, 'SIGKILL');
  await waitFor('the renderers to go', () => victims.every((pid) => commandLine(pid).length === 0 ||
    !commandLine(pid).join(' ').includes('--type=renderer')), { timeoutMs: 5000 });
  return at;
}

// After the error panel: long enough for a reload loop to show itself several times over.
const NO_LOOP_MS = 12000;

describe('the live engine\'s renderer killed', { skip: notLive }, () => {
  let desktop;
  let fixture;
  let x11;
  liveDesktop((shared) => ({ desktop, fixture, x11 } = shared));

  test('the remote application comes back, and its "close" ends the program with 0', async () => {
    const app = await launchLoaded(desktop.display, fixture);
    try {
      const killedAt = await crashEngine();
      await fixture.waitForPageLoaded({ since: killedAt, timeoutMs: 20000 });
      await fixture.waitForPage({ since: killedAt, timeoutMs: 20000 });
      const record = app.records();
      assert.ok(record.some((line) => line.startsWith('event ProcessFailed kind=render-process-exited')),
        'the engine reported the renderer gone');
      await fixture.post('close', { since: killedAt });
      const exit = await app.proc.waitExit(15000);
      assert.deepEqual(exitOf(exit), { code: 0, signal: null }, app.describe());
      assert.deepEqual(await x11.windowsTitled(TITLE), [], 'no window is left');
    } finally {
      await app.stop();
    }
  });

  test('three crashes within a minute end on the error panel, with the bridge script live, until Try Again', async (t) => {
    const app = await launchLoaded(desktop.display, fixture);
    t.after(() => app.stop());
    const id = await app.window();
    const shot = async () => {
      const g = await x11.geometry(id);
      return loaderState(await x11.screenshot({ x: g.x, y: g.y, width: g.width, height: g.height }));
    };
    const first = performance.now();
    for (const round of [1, 2]) {
      const crashed = await crashEngine();
      await fixture.waitForPageLoaded({ since: crashed, timeoutMs: 20000 });
      t.diagnostic(`crash ${round}: loaded again ${Math.round(performance.now() - crashed)} ms later`);
    }
    await crashEngine();
    await waitFor('the error panel', async () => {
      if (!app.proc.running) throw new GiveUp(app.describe());
      return (await shot()) === 'error';
    }, { timeoutMs: 20000, intervalMs: 100 }).catch((error) => {
      const events = app.records().filter((line) => /^(event (Navigation|ProcessFailed|ContentLoading)|call ICoreWebView2::(Navigate|ExecuteScript))/.test(line));
      throw new Error(`${error.message}\n${events.slice(-12).map((line) => line.slice(0, 160)).join('\n')}\n${app.describe()}`);
    });
    assert.ok(performance.now() - first < 60000, 'the three crashes came within a minute');
    const requests = fixture.pageRequests().length;
    await sleep(NO_LOOP_MS);
    assert.equal(fixture.pageRequests().length, requests, 'the remote application was not requested again');
    assert.equal(await shot(), 'error', 'still the error panel');

    // Left of the drag region, only the bridge script's listener makes the top strip a handle:
    // it was evaluated again in the reloaded page. The press is held a moment (input.test.mjs).
    const from = await x11.geometry(id);
    await x11.tool('xdotool', ['mousemove', String(from.x + 30), String(from.y + 20), 'sleep', '0.1',
      'mousedown', '1', 'sleep', '0.6', 'mousemove', String(from.x + 130), String(from.y + 80), 'sleep', '0.2',
      'mouseup', '1']);
    await waitFor('the window to move', async () => {
      const now = await x11.geometry(id);
      return now.x !== from.x || now.y !== from.y;
    }, { timeoutMs: 5000 });

    const since = performance.now();
    const g = await x11.geometry(id);
    await x11.tool('xdotool', ['mousemove', String(g.x + 500), String(g.y + 368), 'click', '1']);
    await fixture.waitForPageLoaded({ since, timeoutMs: 20000 });
    await fixture.waitForPage({ since });
    await fixture.post('close', { since });
    assert.deepEqual(exitOf(await app.proc.waitExit(15000)), { code: 0, signal: null }, app.describe());
  });
});
