// What halvorine.exe's window shows on the live engine, filmed from X11 as the Linux window is:
// only #191920 from its first mapped frame until the loader page paints, then the remote
// application filling the 1000 x 600 window. The pictures are the engine's, painted by the
// stand-in into the program's window.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { workDir } from '../../e2e/lib/env.mjs';
import { classify, loaderState } from '../../e2e/lib/paint.mjs';
import { waitFor } from '../../e2e/lib/process.mjs';
import { ScreenGrabber } from '../../e2e/lib/xgrab.mjs';
import { liveDesktop, notLive, SIZE, WindowsApp } from './lib/live.mjs';

// "loading x12 (700-950 ms), remote x1 (990 ms)": the states of a film, run by run.
function runsOf(frames) {
  const runs = [];
  for (const f of frames) {
    const last = runs.at(-1);
    if (last?.state === f.state) {
      last.count++;
      last.to = f.at;
    } else runs.push({ state: f.state, count: 1, from: f.at, to: f.at });
  }
  return runs.map((r) => `${r.state} x${r.count} (${r.from.toFixed(0)}-${r.to.toFixed(0)} ms)`).join(', ');
}

describe('halvorine.exe\'s window on the live engine', { skip: notLive }, () => {
  let desktop;
  let fixture;
  let x11;
  liveDesktop((shared) => ({ desktop, fixture, x11 } = shared));

  test('shows only #191920 from its first mapped frame until the loader paints; the remote application then fills it', async (t) => {
    // Holding the page back keeps the loader on screen long enough to be filmed for a while.
    fixture.delayPage(2000);
    const grabber = await ScreenGrabber.open(desktop.display);
    grabber.watchMaps();
    const app = await new WindowsApp(desktop.display).start();
    t.after(() => app.stop());
    const frames = [];
    let rect = null;
    let kept = 0;
    try {
      const finder = (async () => {
        const id = await app.window();
        const g = await x11.geometry(id);
        const topLevel = await x11.topLevelOf(id);
        const mapIndex = grabber.maps.findIndex((m) => m.window === topLevel);
        rect = { x: g.x, y: g.y, width: g.width, height: g.height, mapIndex };
      })();
      finder.catch(() => {});
      const t0 = app.startedAt;
      while (performance.now() - t0 < 40000 && app.proc.running) {
        if (!rect) {
          await sleep(20);
          continue;
        }
        const at = performance.now() - t0;
        const grab = await grabber.grab(rect);
        if (grab.mapsSeen <= rect.mapIndex) continue;
        const image = grab.image();
        const frame = { at, ...classify(image) };
        if (frame.state === 'wrong' && kept++ < 3) {
          frame.picture = join(workDir(), `live-frame-${at.toFixed(0)}ms.png`);
          await image.savePng(frame.picture);
        }
        frames.push(frame);
        if (frame.state === 'remote' && frames.filter((f) => f.state === 'remote').length > 5) break;
        await sleep(10);
      }
      await finder;
    } finally {
      grabber.close();
      fixture.delayPage(0);
    }
    const summary = runsOf(frames);
    t.diagnostic(`${frames.length} frames: ${summary}`);
    assert.deepEqual({ width: rect.width, height: rect.height }, SIZE);
    for (const frame of frames) {
      assert.notEqual(frame.state, 'wrong',
        `a frame at ${frame.at.toFixed(0)} ms shows neither the loader nor the remote page: ` +
        `${JSON.stringify(frame.wrongColours)}, black ${frame.black} (${frame.picture ?? 'not kept'}): ${summary}`);
      assert.notEqual(frame.state, 'unpainted', `the mapped window paints nothing: ${summary}`);
    }
    assert.equal(frames[0]?.state, 'loading', `the first frame is the loader: ${summary}`);
    const firstRemote = frames.findIndex((f) => f.state === 'remote');
    assert.ok(firstRemote > 0, `the remote application is revealed: ${summary}\n` +
      `page served: ${fixture.pageRequests().some((r) => r.at > app.startedAt)}\n${app.describe()}`);
    assert.ok(frames.slice(firstRemote).every((f) => f.state === 'remote'), `once revealed it stays: ${summary}`);
    const page = fixture.pageRequests().at(-1);
    const early = frames.find((f) => f.state !== 'loading' && f.at < page.servedAt - app.startedAt);
    assert.ok(!early, `the loader gave way at ${early?.at.toFixed(0)} ms, before the page was served`);
  });

  test('a remote server that holds its answer back: still the spinner 10 s after the request, then the application', async (t) => {
    fixture.delayPage(Infinity);
    t.after(() => fixture.releasePage());
    const app = await new WindowsApp(desktop.display).start();
    t.after(() => app.stop());
    const id = await app.window();
    const asked = await waitFor('the remote page to be asked for',
      () => fixture.pageRequests().find((r) => r.at > app.startedAt), { timeoutMs: 30000 });
    await sleep(Math.max(0, asked.at + 10000 - performance.now()));
    const shot = async () => {
      const g = await x11.geometry(id);
      return loaderState(await x11.screenshot({ x: g.x, y: g.y, width: g.width, height: g.height }));
    };
    assert.equal(await shot(), 'spinner', 'the loader waits with its spinner');
    fixture.releasePage();
    await fixture.waitForPageLoaded({ since: app.startedAt, timeoutMs: 20000 });
    await waitFor('the remote page to be revealed', async () => (await shot()) === 'remote',
      { timeoutMs: 20000, intervalMs: 200 });
  });
});
