// The mouse in halvorine.exe's window on the live engine, driven with xdotool as a user would:
// a press and drag in the top strip moves the window by the pointer's path; below the strip the
// press reaches the remote application.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { classify } from '../../e2e/lib/paint.mjs';
import { waitFor } from '../../e2e/lib/process.mjs';
import { launchLoaded, liveDesktop, notLive } from './lib/live.mjs';

const DELTA = { x: 120, y: 80 };

async function settledPosition(x11, id) {
  let last = await x11.geometry(id);
  for (let i = 0; i < 20; i++) {
    await sleep(150);
    const now = await x11.geometry(id);
    if (now.x === last.x && now.y === last.y) return { x: now.x, y: now.y };
    last = now;
  }
  throw new Error('the window did not stop moving');
}

// A press, a pause, then the pointer's path in 12 steps. The pause is longer than a hand's on
// the Linux tests: the press goes to Chromium and the page's start_drag back over loopback and
// the DevTools protocol before the window can take the move over, and the window moves by the
// path from where the pointer is when it does.
async function drag(x11, from, delta, steps = 12) {
  const args = ['mousemove', String(from.x), String(from.y), 'sleep', '0.1', 'mousedown', '1', 'sleep', '0.6'];
  for (let i = 1; i <= steps; i++) {
    args.push('mousemove', String(Math.round(from.x + (delta.x * i) / steps)),
      String(Math.round(from.y + (delta.y * i) / steps)), 'sleep', '0.04');
  }
  args.push('mouseup', '1');
  await x11.tool('xdotool', args, { timeoutMs: 15000 });
}

const pressesAt = (fixture, since) =>
  fixture.reports({ since }).filter((r) => r.what.startsWith('mousedown ')).map((r) => r.what.slice('mousedown '.length));

describe('the mouse in halvorine.exe\'s window on the live engine', { skip: notLive }, () => {
  let desktop;
  let fixture;
  let x11;
  liveDesktop((shared) => ({ desktop, fixture, x11 } = shared));

  test('the top strip moves the window by the pointer\'s path; below it the remote application gets the press', async (t) => {
    const app = await launchLoaded(desktop.display, fixture);
    t.after(() => app.stop());
    const id = await app.window();
    await waitFor('the remote page to be revealed', async () => {
      const g = await x11.geometry(id);
      return classify(await x11.screenshot({ x: g.x, y: g.y, width: g.width, height: g.height })).state === 'remote';
    }, { timeoutMs: 20000, intervalMs: 200 });
    await sleep(300);
    let flip = 1;
    // The drag region spans x 60 to 879 and y 0 to 39 of the 1000 px wide window.
    const rows = [
      { at: { x: 500, y: 20 }, moves: true, shows: 'the middle of the strip is the handle' },
      { at: { x: 30, y: 20 }, moves: false, shows: 'the strip\'s left 60 px belong to the remote page' },
      { at: { x: 500, y: 100 }, moves: false, shows: 'below the strip the remote page gets the press' },
    ];
    for (const row of rows) {
      await t.test(`press at (${row.at.x}, ${row.at.y}): ${row.shows}`, async () => {
        const pressedAt = performance.now();
        const before = await settledPosition(x11, id);
        const delta = { x: flip * DELTA.x, y: flip * DELTA.y };
        const from = { x: before.x + row.at.x, y: before.y + row.at.y };
        await drag(x11, from, delta);
        const after = await settledPosition(x11, id);
        const moved = { x: after.x - before.x, y: after.y - before.y };
        const where = `${row.at.x},${row.at.y}`;
        if (row.moves) {
          flip = -flip;
          assert.ok(Math.abs(moved.x - delta.x) <= 2 && Math.abs(moved.y - delta.y) <= 2,
            `the window moved by ${JSON.stringify(moved)}, the pointer by ${JSON.stringify(delta)}`);
        } else {
          assert.deepEqual(moved, { x: 0, y: 0 }, 'the window did not move');
          await waitFor(`the remote page to report the press at ${where}`, () =>
            pressesAt(fixture, pressedAt).includes(where), { timeoutMs: 5000 });
        }
        assert.deepEqual(pressesAt(fixture, pressedAt), row.moves ? [] : [where], 'presses the remote page got');
      });
    }
    assert.ok(app.proc.running, app.describe());
  });
});
