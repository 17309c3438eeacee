// What the remote application's frame messages do to the window, who may send them, and moving
// the window by its top strip.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { launch, launchLoaded } from './lib/app.mjs';
import { notInNamespace } from './lib/env.mjs';
import { classify } from './lib/paint.mjs';
import { descendantsOf, stillRunning } from './lib/procfs.mjs';
import { exitOf, waitFor } from './lib/process.mjs';
import { desktopWithFixture } from './lib/suite.mjs';

// How long a message that must do nothing is given to do something anyway. Each test that
// relies on it shows, in the same window, that a message that does act acts well within it.
const QUIET_MS = 1500;

async function windowState(x11, id) {
  const d = await x11.describe(id);
  const g = await x11.geometry(id);
  return { wmState: d.wmState, hidden: d.netState.includes('_NET_WM_STATE_HIDDEN'), mapState: g.mapState };
}

const NORMAL = { wmState: 'Normal', hidden: false, mapState: 'IsViewable' };
const ICONIC = { wmState: 'Iconic', hidden: true, mapState: 'IsUnMapped' };

// Waits until the window is iconic and says how long that took.
async function becomesIconic(x11, id, { timeoutMs = 5000 } = {}) {
  const from = performance.now();
  await waitFor(
    'the window to be iconic',
    async () => {
      const state = await windowState(x11, id);
      return state.wmState === ICONIC.wmState && state.hidden;
    },
    { timeoutMs, intervalMs: 20 },
  );
  return performance.now() - from;
}

// The window's position once the window manager has stopped moving it.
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

const pressesAt = (fixture, since) =>
  fixture
    .reports({ since })
    .filter((r) => r.what.startsWith('mousedown '))
    .map((r) => r.what.slice('mousedown '.length));

describe('the remote application commands the window', { skip: notInNamespace }, () => {
  let desktop;
  let fixture;
  let x11;

  desktopWithFixture((made) => {
    ({ desktop, fixture, x11 } = made);
  });

  test('"close" ends the process with status 0 and leaves none of its child processes running', async (t) => {
    const app = await launchLoaded(desktop.display, fixture);
    t.after(() => app.stop());
    const children = descendantsOf(app.pid);
    const names = (list) => list.map((p) => `${p.name} (${p.pid})`);
    t.diagnostic(`child processes before "close": ${names(children).join(', ')}`);
    assert.ok(children.length > 0, 'the web engine runs processes of its own, which must end too');

    // The page's acknowledgement may be lost with the window, so it is not waited for.
    fixture.post('close', { since: app.proc.startedAt, timeoutMs: 5000 }).catch(() => {});
    const exit = await app.proc.waitExit(10000);
    assert.ok(exit, `still running 10 s after "close"\n${app.proc.describe()}`);
    assert.deepEqual(exitOf(exit), { code: 0, signal: null }, app.proc.describe());
    const left = await waitFor('the child processes to end', () => stillRunning(children).length === 0, {
      timeoutMs: 5000,
    }).catch(() => null);
    assert.ok(left, `still running 5 s after the program ended: ${names(stillRunning(children)).join(', ')}`);
  });

  test('"minimize" makes the window iconic and the program keeps running', async (t) => {
    const app = await launchLoaded(desktop.display, fixture);
    t.after(() => app.stop());
    const id = await app.window();
    assert.deepEqual(await windowState(x11, id), NORMAL, 'before');

    await fixture.post('minimize', { since: app.proc.startedAt });
    const tookMs = await becomesIconic(x11, id);
    t.diagnostic(`iconic ${tookMs.toFixed(0)} ms after the page posted "minimize"`);
    await sleep(QUIET_MS);
    assert.ok(app.proc.running, `the program ended\n${app.proc.describe()}`);
    assert.deepEqual(await windowState(x11, id), ICONIC, 'it stays iconic (WM_STATE, _NET_WM_STATE, unmapped)');
    assert.ok((await x11.windowsOfPid(app.pid)).includes(id), 'the window still exists');
  });

  test('messages from a frame of another origin inside the remote application do nothing', async (t) => {
    const app = await launchLoaded(desktop.display, fixture, { urlHandler: true });
    t.after(() => app.stop());
    const id = await app.window();
    const since = app.proc.startedAt;

    // Each row is posted by a page of the foreign origin, framed by the remote page, to the top
    // window: the loader page.
    const rows = [
      { message: 'minimize', shows: 'the window is not minimised' },
      { message: { type: 'openUrl', url: 'https://example.org/from-foreign' }, shows: 'nothing is opened' },
      { message: 'close', shows: 'the window is not closed' },
    ];
    for (const { message } of rows) {
      const ack = await fixture.postFromForeign(message, { target: 'top', since });
      assert.equal(ack.origin, fixture.foreignOrigin, `the foreign page posted ${JSON.stringify(message)}`);
    }
    // Messages of foreign frames are delivered in this window: one posted to the remote page
    // arrives there.
    await fixture.postFromForeign('close', { target: 'parent', since });
    await waitFor('the remote page to receive the foreign frame\'s message', () =>
      fixture.reports({ since }).some((r) => r.what === `message from ${fixture.foreignOrigin}: "close"`));
    await sleep(QUIET_MS);
    assert.ok(app.proc.running, `${rows[2].shows}: the program ended\n${app.proc.describe()}`);
    assert.deepEqual(await windowState(x11, id), NORMAL, rows[0].shows);
    assert.deepEqual(app.openedUrls(), [], rows[1].shows);

    // The same window obeys the remote page itself, and faster than the wait above.
    await fixture.post('minimize', { since });
    const tookMs = await becomesIconic(x11, id, { timeoutMs: QUIET_MS });
    t.diagnostic(`the remote page's own "minimize" took ${tookMs.toFixed(0)} ms`);
  });

  describe('moving the window by its top strip', () => {
    // From the press at `at` (window coordinates) the pointer moves by DELTA, or back by it,
    // so the window stays in the middle of the screen.
    const DELTA = { x: 150, y: 90 };
    let flip = 1;

    // Drags from `at` and returns how far the pointer went and how far the window moved.
    async function dragFrom(id, at) {
      const before = await settledPosition(x11, id);
      const delta = { x: flip * DELTA.x, y: flip * DELTA.y };
      const from = { x: before.x + at.x, y: before.y + at.y };
      await x11.drag(from, { x: from.x + delta.x, y: from.y + delta.y }, { steps: 12, stepDelayMs: 25 });
      const after = await settledPosition(x11, id);
      const moved = { x: after.x - before.x, y: after.y - before.y };
      if (moved.x !== 0 || moved.y !== 0) flip = -flip;
      return { delta, moved };
    }

    function assertMove({ delta, moved }, moves, why) {
      if (moves) {
        assert.ok(
          Math.abs(moved.x - delta.x) <= 2 && Math.abs(moved.y - delta.y) <= 2,
          `${why}: the window moved by ${JSON.stringify(moved)}, the pointer by ${JSON.stringify(delta)}`,
        );
      } else {
        assert.deepEqual(moved, { x: 0, y: 0 }, `${why}: the window did not move`);
      }
    }

    test('once the remote page is shown, only the drag region is a handle', async (t) => {
      const app = await launchLoaded(desktop.display, fixture);
      t.after(() => app.stop());
      const id = await app.window();
      const since = app.proc.startedAt;
      // Revealed means the frame is fully faded in; the loader overlay is removed at about the
      // same time, so a little more is waited to be sure that it is gone.
      await waitFor('the remote page to be revealed', async () => {
        const g = await x11.geometry(id);
        return classify(await x11.screenshot({ x: g.x, y: g.y, width: g.width, height: g.height })).state === 'remote';
      }, { timeoutMs: 10000, intervalMs: 100 });
      await sleep(300);

      // The drag region spans x 60 to 879 and y 0 to 39 of the 1000 px wide window.
      const rows = [
        { at: { x: 500, y: 20 }, moves: true, shows: 'the middle of the strip is the handle' },
        { at: { x: 61, y: 2 }, moves: true, shows: 'the handle starts 60 px from the left edge' },
        { at: { x: 878, y: 38 }, moves: true, shows: 'it ends 120 px before the right edge and 40 px down' },
        { at: { x: 30, y: 20 }, moves: false, shows: 'the strip\'s left 60 px belong to the remote page' },
        { at: { x: 950, y: 20 }, moves: false, shows: 'and so do its right 120 px' },
        { at: { x: 500, y: 44 }, moves: false, shows: 'just below the strip the remote page gets the press' },
        { at: { x: 500, y: 100 }, moves: false, shows: 'and further down too' },
      ];
      for (const row of rows) {
        await t.test(`press at (${row.at.x}, ${row.at.y}): ${row.shows}`, async (rowTest) => {
          const pressedAt = performance.now();
          const result = await dragFrom(id, row.at);
          rowTest.diagnostic(`pointer ${JSON.stringify(result.delta)}, window ${JSON.stringify(result.moved)}`);
          assertMove(result, row.moves, row.shows);
          // Where the window did not move, the press must have reached the remote page, not
          // something lying over it; where it moved, the drag region lay over the page.
          const where = `${row.at.x},${row.at.y}`;
          if (!row.moves) {
            await waitFor(`the remote page to report the press at ${where}`, () =>
              pressesAt(fixture, pressedAt).includes(where), { timeoutMs: 3000 });
          }
          assert.deepEqual(pressesAt(fixture, pressedAt), row.moves ? [] : [where], 'presses the remote page got');
        });
      }
      assert.ok(app.proc.running, app.proc.describe());
    });

    test('while the loader is shown, the whole top 40 px are a handle', async (t) => {
      // Withholding the remote page keeps the loader overlay over the whole window.
      fixture.delayPage(Infinity);
      t.after(() => fixture.releasePage());
      const app = launch(desktop.display);
      t.after(() => app.stop());
      const id = await app.window();
      await waitFor('the page to be asked for', () => fixture.pageRequests().some((r) => r.at > app.proc.startedAt), {
        timeoutMs: 10000,
      });
      // The window is set up right after it has been created; a moment more lets that happen
      // even on a busy machine.
      await sleep(500);

      const rows = [
        { at: { x: 30, y: 20 }, moves: true, shows: 'the strip\'s left 60 px move the window too' },
        { at: { x: 950, y: 20 }, moves: true, shows: 'and so do its right 120 px' },
        { at: { x: 500, y: 20 }, moves: true, shows: 'on the drag region both listeners see the press, and the window moves once' },
        { at: { x: 30, y: 40 }, moves: true, shows: 'the strip is 40 px high' },
        { at: { x: 30, y: 41 }, moves: false, shows: 'one pixel below it nothing moves' },
        { at: { x: 500, y: 300 }, moves: false, shows: 'nor in the middle of the window' },
      ];
      for (const row of rows) {
        await t.test(`press at (${row.at.x}, ${row.at.y}): ${row.shows}`, async (rowTest) => {
          const result = await dragFrom(id, row.at);
          rowTest.diagnostic(`pointer ${JSON.stringify(result.delta)}, window ${JSON.stringify(result.moved)}`);
          assertMove(result, row.moves, row.shows);
        });
      }
      assert.equal(fixture.pageRequests().filter((r) => r.at > app.proc.startedAt && r.servedAt).length, 0,
        'the remote page was still withheld');
      assert.ok(app.proc.running, app.proc.describe());
    });
  });
});
