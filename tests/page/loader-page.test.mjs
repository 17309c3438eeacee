// The loader page in Chromium: loading and error states, the drag region, frame messages,
// the key and context-menu blockers. Each session also checks that the page throws nothing
// and requests nothing but itself and the remote application.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { FOREIGN, LOCAL, REMOTE, launch, until, withSession } from './harness.mjs';
import { RECOGNISED, testMessagesFromEachSender } from './frame-messages.mjs';

let browser;
before(async () => { browser = await launch(); });
after(() => browser?.close());

// What the page shows: whether the overlay exists, whether its spinner and error panel are
// displayed (null once the overlay is gone), and whether the frame is marked loaded.
function readState(page) {
  return page.evaluate(() => {
    const displayed = (id) => {
      const element = document.getElementById(id);
      return element ? getComputedStyle(element).display !== 'none' : null;
    };
    return {
      overlay: document.getElementById('loader') !== null,
      spinner: displayed('spinner'),
      error: displayed('error'),
      revealed: document.getElementById('app-frame').classList.contains('loaded'),
    };
  });
}

const LOADING = { overlay: true, spinner: true, error: false, revealed: false };
const FAILED = { overlay: true, spinner: false, error: true, revealed: false };
const SHOWN = { overlay: false, spinner: null, error: null, revealed: true };

async function expectState(session, expected, when) {
  const actual = await readState(session.page);
  const subset = Object.fromEntries(Object.keys(expected).map((key) => [key, actual[key]]));
  assert.deepEqual(subset, expected, when);
}

// The fades are CSS transitions, which run in real time whatever the page clock says.
async function expectFadedIn(session) {
  await session.page.locator('#app-frame.loaded').waitFor();
  const opacities = () => session.page.evaluate(() => [
    getComputedStyle(document.getElementById('app-frame')).opacity,
    getComputedStyle(document.getElementById('loader')).opacity,
  ]);
  await until(async () => (await opacities()).join() === '1,0', 'frame opacity 1 and overlay opacity 0');
}

describe('loading', () => {
  // Every row holds the remote response until it says so, on a paused page clock.
  const scenarios = [
    {
      name: 'a quick load reveals the frame and removes the overlay exactly 300 ms later',
      requests: [`${LOCAL}/`, `${REMOTE}/`],
      async run(s) {
        await expectState(s, LOADING, 'before the load');
        await s.releaseRemote();
        await expectFadedIn(s);
        await s.tick(299);
        await expectState(s, { overlay: true, spinner: true, error: false, revealed: true }, '299 ms after the load');
        await s.tick(1);
        await expectState(s, SHOWN, '300 ms after the load');
        await s.tick(60_000);
        await expectState(s, SHOWN, 'after the load timeout would have passed');
      },
    },
    {
      name: 'without a load the error panel replaces the spinner at 60 s, not before',
      requests: [`${LOCAL}/`, `${REMOTE}/`],
      async run(s) {
        await s.tick(59_999);
        await expectState(s, LOADING, 'at 59.999 s');
        await s.tick(1);
        await expectState(s, FAILED, 'at 60 s');
        assert.equal(await s.page.locator('#error').innerText(),
          '⚠️\nConnection failed.\nPlease check your internet connection.\nTry Again');
      },
    },
    {
      name: 'a load after the error panel still reveals the frame, and the panel goes with the overlay',
      requests: [`${LOCAL}/`, `${REMOTE}/`],
      async run(s) {
        await s.tick(60_000);
        await expectState(s, FAILED, 'at 60 s');
        await s.releaseRemote();
        await expectFadedIn(s);
        await s.tick(300);
        await expectState(s, SHOWN, '300 ms after the late load');
      },
    },
    {
      name: 'Try Again shows the spinner, requests the remote application afresh and allows another full 60 s',
      requests: [`${LOCAL}/`, `${REMOTE}/`, `${REMOTE}/`],
      async run(s) {
        await s.tick(60_000);
        await s.page.getByRole('button', { name: 'Try Again' }).click();
        await expectState(s, LOADING, 'right after Try Again');
        await until(() => s.remoteRequests() === 2, 'a second request for the remote application');
        await s.tick(59_999);
        await expectState(s, LOADING, '59.999 s after Try Again');
        await s.tick(1);
        await expectState(s, FAILED, '60 s after Try Again');
        await s.releaseRemote();
        await expectFadedIn(s);
        await s.tick(300);
        await expectState(s, SHOWN, 'after the retried load');
      },
    },
    {
      // What follows a failure in the frame is the engine's own error page, whose load event
      // Chromium raises like any other.
      name: 'a failure that the shell reports shows the error panel at once; the frame\'s next load does not reveal it, Try Again does',
      requests: [`${LOCAL}/`, `${REMOTE}/`, `${REMOTE}/`],
      async run(s) {
        await s.tick(1000);
        await s.reportFrameFailed(`${REMOTE}/`);
        await expectState(s, FAILED, 'right after the report');
        await s.releaseRemote();
        await s.tick(1000);
        await expectState(s, FAILED, 'after the frame\'s next load');
        await s.page.getByRole('button', { name: 'Try Again' }).click();
        await until(() => s.remoteRequests() === 2, 'a second request for the remote application');
        await expectState(s, LOADING, 'right after Try Again');
        await s.releaseRemote();
        await expectFadedIn(s);
        await s.tick(300);
        await expectState(s, SHOWN, 'after the retried load');
      },
    },
    {
      // The engine's error page loaded before the report came: its load is taken back.
      name: 'a failure reported after the frame\'s load brings the error panel back, while it fades in or later',
      requests: [`${LOCAL}/`, `${REMOTE}/`, `${REMOTE}/`],
      async run(s) {
        await until(() => s.remoteRequests() === 1, 'the request for the remote application');
        await s.releaseRemote();
        await expectFadedIn(s);
        await s.tick(200);
        await s.reportFrameFailed(`${REMOTE}/`);
        await expectState(s, FAILED, 'right after the report');
        await s.tick(60_000);
        await expectState(s, FAILED, 'a minute on');
        await s.page.getByRole('button', { name: 'Try Again' }).click();
        await until(() => s.remoteRequests() === 2, 'a second request for the remote application');
        await s.releaseRemote();
        await expectFadedIn(s);
        await s.tick(300);
        await expectState(s, SHOWN, 'after the retried load');
        await s.reportFrameFailed(`${REMOTE}/`);
        await expectState(s, FAILED, 'after a report once the overlay was gone');
        await s.tick(60_000);
        await expectState(s, FAILED, 'a minute after that');
      },
    },
    {
      name: 'a reported failure of a document that is not the frame\'s changes nothing',
      requests: [`${LOCAL}/`, `${REMOTE}/`],
      async run(s) {
        for (const url of [`${FOREIGN}/`, `${REMOTE}/other`, REMOTE, undefined]) await s.reportFrameFailed(url);
        await expectState(s, LOADING, 'after the reports');
        await s.tick(59_999);
        await expectState(s, LOADING, 'at 59.999 s');
        await s.tick(1);
        await expectState(s, FAILED, 'at 60 s');
      },
    },
    {
      name: 'after a reported failure, Try Again allows a full 60 s of its own, and fails at once again while offline',
      requests: [`${LOCAL}/`, `${REMOTE}/`, `${REMOTE}/`],
      async run(s) {
        await s.tick(1000);
        await s.reportFrameFailed(`${REMOTE}/`);
        await expectState(s, FAILED, 'after the first report');
        await s.page.getByRole('button', { name: 'Try Again' }).click();
        await until(() => s.remoteRequests() === 2, 'a second request for the remote application');
        await expectState(s, LOADING, 'right after Try Again');
        // The first wait would have ended here.
        await s.tick(59_000);
        await expectState(s, LOADING, '60 s after the page started, 59 s after Try Again');
        await s.reportFrameFailed(`${REMOTE}/`);
        await expectState(s, FAILED, 'after the second report');
      },
    },
  ];

  for (const { name, requests, run } of scenarios) {
    test(name, () => withSession(browser, { holdRemote: true, fakeClock: true }, async (s) => {
      await s.goto('/');
      await run(s);
      assert.deepEqual(s.requests, requests, 'the page loads nothing of its own');
    }));
  }

  test('opened stopped, it shows the error panel at once and loads nothing until Try Again', () =>
    withSession(browser, { holdRemote: true, fakeClock: true }, async (s) => {
      await s.goto('/?engine-stopped');
      await expectState(s, FAILED, 'at once');
      await s.tick(120_000);
      await expectState(s, FAILED, 'two minutes on');
      assert.equal(s.remoteRequests(), 0, 'the remote application was not requested');
      await s.page.getByRole('button', { name: 'Try Again' }).click();
      await until(() => s.remoteRequests() === 1, 'a request for the remote application');
      await expectState(s, LOADING, 'right after Try Again');
      await s.tick(59_999);
      await expectState(s, LOADING, '59.999 s after Try Again');
      await s.releaseRemote();
      await expectFadedIn(s);
      await s.tick(300);
      await expectState(s, SHOWN, 'after the load');
    }));
});

describe('drag region in a 1000 x 600 window', () => {
  // The strip spans x 60 to 880 and y 0 to 40; outside it the overlay or the frame gets the
  // press.
  const points = [
    { x: 60, y: 20, drags: true, why: 'left end' },
    { x: 1000 - 121, y: 20, drags: true, why: 'right end' },
    { x: 500, y: 0, drags: true, why: 'top edge' },
    { x: 500, y: 39, drags: true, why: 'bottom row' },
    { x: 500, y: 20, button: 'right', drags: true, why: 'any button' },
    { x: 59, y: 20, drags: false, why: 'left corner' },
    { x: 1000 - 120, y: 20, drags: false, why: 'right corner' },
    { x: 500, y: 40, drags: false, why: 'just below' },
  ];
  const phases = [
    { name: 'before the load', holdRemote: true, settle: async () => {} },
    { name: 'after the load', holdRemote: false, settle: (s) => s.loadAndSettle() },
  ];

  for (const phase of phases) {
    test(phase.name, (t) => withSession(browser, { holdRemote: phase.holdRemote }, async (s) => {
      await s.goto('/');
      await phase.settle(s);
      for (const { x, y, button, drags, why } of points) {
        await t.test(`(${x}, ${y}) ${button ?? ''}: ${why}`, async () => {
          await s.mousedown(x, y, button);
          assert.deepEqual(await s.takeCalls(), drags ? [['start_drag']] : []);
        });
      }
    }));
  }
});

describe('frame messages', () => {
  testMessagesFromEachSender(() => browser, async (s) => {
    await s.goto('/');
    await s.loadAndSettle();
  });
});

test('without a bridge object, messages and the drag region do nothing and raise no error', () =>
  withSession(browser, { withBridge: false }, async (s) => {
    await s.goto('/');
    await s.loadAndSettle();
    const remote = await s.frame(`${REMOTE}/`);
    for (const { data } of RECOGNISED) await s.post(remote, data);
    await s.mousedown(500, 20);
    assert.equal(await s.page.evaluate(() => window.__seen), RECOGNISED.length);
  }));

describe('key blocker', () => {
  const shortcut = (key, ctrl = false, shift = false) => ({ key, ctrl, shift });
  const bothCases = (letter, ctrl, shift) =>
    [letter.toUpperCase(), letter.toLowerCase()].map((key) => shortcut(key, ctrl, shift));
  const blocked = [
    shortcut('F12'),
    ...['i', 'j', 'c'].flatMap((letter) => bothCases(letter, true, true)),
    ...['u', 's', 'p'].flatMap((letter) => bothCases(letter, true, false)),
  ];
  const passing = [
    { ...shortcut('a'), why: 'typing' },
    { ...shortcut('c', true), why: 'copy' },
    { ...shortcut('i', true), why: 'Ctrl+I without Shift' },
    { ...shortcut('I', false, true), why: 'Shift+I without Ctrl' },
    { ...shortcut('F5'), why: 'another function key' },
  ];

  const name = ({ key, ctrl, shift, why }) =>
    `${ctrl ? 'Ctrl+' : ''}${shift ? 'Shift+' : ''}${key}${why ? ` (${why})` : ''}`;

  test('cancels and stops the browser shortcuts, lets other keys pass', (t) =>
    withSession(browser, { holdRemote: true }, async (s) => {
      await s.goto('/');
      const rows = [...blocked.map((k) => ({ ...k, blocks: true })), ...passing.map((k) => ({ ...k, blocks: false }))];
      for (const row of rows) {
        await t.test(name(row), async () => {
          const outcome = await s.page.evaluate(({ key, ctrl, shift }) => {
            let reachedWindow = false;
            const listener = () => { reachedWindow = true; };
            window.addEventListener('keydown', listener);
            const event = new KeyboardEvent('keydown', {
              key, ctrlKey: ctrl, shiftKey: shift, bubbles: true, cancelable: true,
            });
            document.body.dispatchEvent(event);
            window.removeEventListener('keydown', listener);
            return { cancelled: event.defaultPrevented, reachedWindow };
          }, row);
          assert.deepEqual(outcome, { cancelled: row.blocks, reachedWindow: !row.blocks });
        });
      }
    }));
});

test('a right-click on the page opens no context menu', (t) =>
  withSession(browser, { holdRemote: true }, async (s) => {
    await s.goto('/');
    for (const [x, y, where] of [[500, 300, 'overlay'], [500, 20, 'drag region']]) {
      await t.test(where, async () => {
        await s.page.evaluate(() => {
          window.addEventListener('contextmenu', (event) => { window.__menu = event; }, { capture: true, once: true });
        });
        await s.page.mouse.click(x, y, { button: 'right' });
        assert.equal(await s.page.evaluate(() => window.__menu?.defaultPrevented), true);
      });
    }
  }));
