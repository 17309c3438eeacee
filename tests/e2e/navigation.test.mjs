// Links and scripts of the remote application that would open a new window or replace the
// loader page: the loader page stays, no second window appears, and what leaves goes to the
// desktop's default handler once, when the opener's scope lets it out.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { launchLoaded } from './lib/app.mjs';
import { notInNamespace } from './lib/env.mjs';
import { loaderState } from './lib/paint.mjs';
import { waitFor } from './lib/process.mjs';
import { desktopWithFixture } from './lib/suite.mjs';

const CUSTOM_SCHEME = 'halvorine-test';
// A second hand-over, or a second window, would follow the first at once, well within this.
const QUIET_MS = 1500;

// Invisible click targets on the remote page, one per row, 60 px high, in a column at x 100..400.
const TARGETS = [
  { name: 'a target="_blank" link', url: 'https://example.org/blank', html: (url) => `<a target="_blank" href="${url}"></a>`, opens: true },
  { name: 'window.open from a click', url: 'https://example.org/opened', html: (url) => `<div onclick="window.open('${url}')"></div>`, opens: true },
  { name: 'a target="_blank" link to a custom scheme', url: `${CUSTOM_SCHEME}:thing`, html: (url) => `<a target="_blank" href="${url}"></a>`, opens: false },
  { name: 'window.open of a custom scheme', url: `${CUSTOM_SCHEME}:other`, html: (url) => `<div onclick="window.open('${url}')"></div>`, opens: false },
  { name: 'a target="_top" link', url: 'https://example.org/top', html: (url) => `<a target="_top" href="${url}"></a>`, opens: true, top: true },
];
const rowY = (i) => 100 + 70 * i;
const place = (html, i) => html.replace(/^<(a|div)/,
  `<$1 style="position:fixed;display:block;left:100px;top:${rowY(i)}px;width:300px;height:60px"`);
// Below the others, a target that posts "close" from a click: the engine stops the frames' loads
// before it tells that a navigation is the top-level frame's, and with them the remote page's
// stream of orders from the fixture.
const CLOSE_ROW = TARGETS.length;
const targetHtml = TARGETS.map((t, i) => place(t.html(t.url), i)).join('') +
  place(`<div onclick="window.parent.postMessage('close', '*')"></div>`, CLOSE_ROW);

describe('the remote application opens windows and navigates the top', { skip: notInNamespace }, () => {
  let desktop;
  let fixture;
  let x11;

  desktopWithFixture((made) => {
    ({ desktop, fixture, x11 } = made);
  });

  test('new windows and top navigations leave through the default handler once, or not at all, and the loader page stays', async (t) => {
    const app = await launchLoaded(desktop.display, fixture, { urlHandler: true, schemeHandlers: [CUSTOM_SCHEME] });
    t.after(() => app.stop());
    const since = app.proc.startedAt;
    const id = await app.window();
    await fixture.addHtml(targetHtml, { since });
    // The targets have to be laid out and painted before a click can find them.
    await sleep(1000);
    const pagesBefore = fixture.pageRequests().length;

    for (const [i, target] of TARGETS.entries()) {
      await t.test(target.name, async () => {
        const before = { web: app.launches('web').length, custom: app.launches(CUSTOM_SCHEME).length };
        const g = await x11.geometry(id);
        await x11.tool('xdotool', ['mousemove', String(g.x + 250), String(g.y + rowY(i) + 30), 'click', '1']);
        if (target.opens) {
          await waitFor(`a hand-over of ${target.url}`, () => app.launches('web').length > before.web, { timeoutMs: 10000 });
        }
        await sleep(QUIET_MS);
        assert.deepEqual(app.launches('web').slice(before.web).map((l) => l.argv), target.opens ? [[target.url]] : []);
        assert.equal(app.launches(CUSTOM_SCHEME).length, before.custom, 'the custom scheme\'s handler was not launched');
        assert.deepEqual(await x11.windowsOfPid(app.pid, { visible: true }), [id], 'one window, the same');
        const g2 = await x11.geometry(id);
        assert.equal(loaderState(await x11.screenshot({ x: g2.x, y: g2.y, width: g2.width, height: g2.height })), 'remote',
          'the remote application is still shown');
      });
    }
    assert.equal(fixture.pageRequests().length, pagesBefore, 'the remote page was not loaded again');

    // The loader page is still the top-level document: its drag strip moves the window and the
    // remote application's "close" still ends the program.
    const from = await x11.geometry(id);
    await x11.drag({ x: from.x + 500, y: from.y + 20 }, { x: from.x + 600, y: from.y + 80 });
    const moved = await waitFor('the window to move', async () => {
      const now = await x11.geometry(id);
      return now.x !== from.x || now.y !== from.y ? now : null;
    }, { timeoutMs: 5000 });
    t.diagnostic(`the drag strip moved the window from ${from.x},${from.y} to ${moved.x},${moved.y}`);
    const g = await x11.geometry(id);
    await x11.tool('xdotool', ['mousemove', String(g.x + 250), String(g.y + rowY(CLOSE_ROW) + 30), 'click', '1']);
    const exit = await app.proc.waitExit(10000);
    assert.deepEqual(exit && { code: exit.code, signal: exit.signal }, { code: 0, signal: null }, app.proc.describe());
  });
});
