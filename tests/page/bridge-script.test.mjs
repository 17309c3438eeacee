// The bridge script, evaluated as the shell evaluates it: once, as one script text in the top
// document, first in a bare host page and then in the loader page.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { REMOTE, bridgeBytes, launch, withSession } from './harness.mjs';
import { RECOGNISED, describeMessage, testMessagesFromEachSender } from './frame-messages.mjs';

let browser;
before(async () => { browser = await launch(); });
after(() => browser?.close());

const PAGE_FUNCTIONS = ['closeApp', 'minimizeApp', 'openUrl', 'startDrag'];

async function evaluateOk(session) {
  const outcome = await session.evaluateBridgeScript();
  assert.equal(outcome.exceptionDetails, undefined, 'the script runs without an error');
  assert.deepEqual(outcome.result, { type: 'undefined' }, 'the script evaluates to undefined');
}

test('the script text is pure ASCII', () => {
  const offending = [...bridgeBytes].findIndex((byte) => byte > 0x7f);
  assert.equal(offending, -1, `non-ASCII byte at offset ${offending}`);
});

test('evaluation adds the four functions and nothing else, and invokes nothing', () =>
  withSession(browser, {}, async (s) => {
    await s.goto('/host');
    const globals = async () => {
      const cdp = await s.context.newCDPSession(s.page);
      const { names } = await cdp.send('Runtime.globalLexicalScopeNames', {});
      await cdp.detach();
      return [...names, ...(await s.page.evaluate(() => Object.getOwnPropertyNames(window)))];
    };
    const before = new Set(await globals());
    await evaluateOk(s);
    const added = (await globals()).filter((name) => !before.has(name)).sort();
    assert.deepEqual(added, PAGE_FUNCTIONS);
    assert.deepEqual(await s.takeCalls(), []);
  }));

describe('in a host page with a bridge object', () => {
  test('each page function invokes its command and returns nothing', (t) =>
    withSession(browser, {}, async (s) => {
      await s.goto('/host');
      await evaluateOk(s);
      const rows = [
        { call: ['closeApp'], calls: [['close_app']] },
        { call: ['minimizeApp'], calls: [['minimize_app']] },
        { call: ['startDrag'], calls: [['start_drag']] },
        { call: ['openUrl', 'mailto:team@example.org'], calls: [['open_url', { url: 'mailto:team@example.org' }]] },
        { call: ['openUrl', 7], calls: [['open_url', { url: 7 }]], why: 'the argument goes on unchanged' },
        { call: ['openUrl'], calls: [['open_url', { url: undefined }]], why: 'no argument, no usable url' },
      ];
      for (const { call: [name, ...args], calls, why } of rows) {
        await t.test(`${name}(${args.map((a) => JSON.stringify(a)).join()})${why ? ` (${why})` : ''}`, async () => {
          const returned = await s.page.evaluate(([n, a]) => window[n](...a), [name, args]);
          assert.equal(returned, undefined);
          assert.deepEqual(await s.takeCalls(), calls);
        });
      }
    }));

  test('a mousedown in the top 40 px invokes start_drag, whatever the button or x', (t) =>
    withSession(browser, {}, async (s) => {
      await s.goto('/host');
      await evaluateOk(s);
      const presses = [
        { x: 500, y: 40, drags: true },
        { x: 500, y: 41, drags: false },
        { x: 0, y: 0, drags: true },
        { x: 999, y: 10, button: 'right', drags: true },
        { x: 500, y: 20, button: 'middle', drags: true },
        { x: 10, y: 250, drags: false },
      ];
      for (const { x, y, button, drags } of presses) {
        await t.test(`(${x}, ${y}) ${button ?? 'left'}`, async () => {
          await s.mousedown(x, y, button);
          assert.deepEqual(await s.takeCalls(), drags ? [['start_drag']] : []);
        });
      }
    }));

  describe('frame messages', () => {
    testMessagesFromEachSender(() => browser, async (s) => {
      await s.goto('/host');
      await evaluateOk(s);
    });
  });
});

test('without a bridge object, each page function throws', (t) =>
  withSession(browser, { withBridge: false }, async (s) => {
    await s.goto('/host');
    await evaluateOk(s);
    for (const name of PAGE_FUNCTIONS) {
      await t.test(name, async () => {
        await assert.rejects(s.page.evaluate((n) => window[n]('https://example.org/'), name), /bridge|undefined/);
      });
    }
  }));

describe('in the loader page, next to its own listeners', () => {
  // Before the load the overlay is part of the document, so presses outside the drag region
  // still reach the document; after it, the frame takes them. A press that both listeners see
  // starts one move.
  const presses = [
    { x: 500, y: 20, why: 'on the drag region', before: 1, after: 1 },
    { x: 10, y: 20, why: 'left of the drag region', before: 1, after: 0 },
    { x: 500, y: 41, why: 'below the strip', before: 0, after: 0 },
  ];

  for (const phase of ['before', 'after']) {
    test(`mousedown ${phase} the load`, (t) =>
      withSession(browser, { holdRemote: phase === 'before' }, async (s) => {
        await s.goto('/');
        if (phase === 'after') await s.loadAndSettle();
        await evaluateOk(s);
        for (const press of presses) {
          await t.test(`(${press.x}, ${press.y}) ${press.why}`, async () => {
            await s.mousedown(press.x, press.y);
            assert.deepEqual(await s.takeCalls(), Array(press[phase]).fill(['start_drag']));
          });
        }
      }));
  }

  // The shell may evaluate the script before the page's own script has run, or after it.
  for (const order of ['after', 'before']) {
    test(`each recognised message invokes its command once, the script evaluated ${order} the page's own`, (t) =>
      withSession(browser, { bridgeAtStart: order === 'before' }, async (s) => {
        await s.goto('/');
        const remote = await s.frame(`${REMOTE}/`);
        if (order === 'after') await evaluateOk(s);
        assert.equal(await s.page.evaluate(() => typeof window.closeApp), 'function', 'the script is live');
        for (const message of RECOGNISED) {
          await t.test(describeMessage(message), async () => {
            await s.post(remote, message.data);
            assert.deepEqual(await s.takeCalls(), message.calls);
          });
        }
        await t.test('a press on the drag region', async () => {
          await s.mousedown(500, 20);
          assert.deepEqual(await s.takeCalls(), [['start_drag']]);
        });
      }));
  }
});
