// Links in the remote application that would take the window elsewhere, clicked as a user would
// on the live engine: a `_blank` link (NewWindowRequested) and a `_top` link (the top-level
// navigation, turned away as it starts) reach the desktop's handler once each, and the loader
// page stays, still framing the remote application.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { workDir } from '../../e2e/lib/env.mjs';
import { check, waitFor } from '../../e2e/lib/process.mjs';
import { launchLoaded, liveDesktop, notLive } from './lib/live.mjs';

// The remote page's links, each a block of its own to click in the middle of.
const LINKS = [
  { target: '_blank', url: 'https://example.org/help?from=blank', at: { x: 200, y: 200 } },
  { target: '_top', url: 'https://example.org/help?from=top', at: { x: 700, y: 200 } },
];
const linkHtml = LINKS.map(({ target, url, at }) =>
  `<a target="${target}" href="${url}" style="position:fixed;left:${at.x - 100}px;top:${at.y - 50}px;` +
  'width:200px;height:100px;background:#2aa05a;display:block"></a>').join('');

describe('links that would take halvorine.exe\'s window elsewhere, on the live engine', { skip: notLive }, () => {
  let desktop;
  let fixture;
  let x11;
  let recorderFolder;
  liveDesktop((shared) => ({ desktop, fixture, x11 } = shared), {
    // A stand-in handler for https in this file's prefix, which records each start.
    prepare: async (shown, prefix) => {
      recorderFolder = join(workDir(), `url-recorder-${process.pid}`);
      await check('mkdir', ['-p', recorderFolder]);
      const recorder = join(recorderFolder, 'url_recorder.exe');
      copyFileSync(join(process.env.HALVORINE_WIN32_BIN, 'url_recorder.exe'), recorder);
      const command = `"Z:${recorder.replaceAll('/', '\\')}" "%1"`;
      const env = { ...process.env, DISPLAY: shown.display, WINEPREFIX: prefix, WINEDEBUG: '-all' };
      for (const scheme of ['http', 'https']) {
        await check('wine', ['reg', 'add', `HKCR\\${scheme}\\shell\\open\\command`, '/ve', '/d', command, '/f'],
          { env, timeoutMs: 60000 });
      }
    },
  });

  const launches = () => readdirSync(recorderFolder).filter((name) => /^received-\d+\.utf16$/.test(name))
    .map((name) => readFileSync(join(recorderFolder, name)).toString('utf16le'));

  test('a _blank and a _top link reach the desktop\'s handler once each; the loader page stays', async (t) => {
    const app = await launchLoaded(desktop.display, fixture);
    t.after(() => app.stop());
    const id = await app.window();
    await fixture.addHtml(linkHtml, { since: app.startedAt });
    await sleep(500);
    for (const link of LINKS) {
      await t.test(`${link.target}`, async () => {
        const before = launches().length;
        const g = await x11.geometry(id);
        await x11.tool('xdotool', ['mousemove', String(g.x + link.at.x), String(g.y + link.at.y), 'sleep', '0.1', 'click', '1']);
        await waitFor(`the handler to get ${link.url}`, () => launches().length > before, { timeoutMs: 10000 });
        await sleep(1500);
        const got = launches().slice(before);
        assert.equal(got.length, 1, `handled once: ${JSON.stringify(got)}`);
        assert.ok(got[0].includes(link.url), `the handler got ${JSON.stringify(got[0])}`);
      });
    }
    // The loader page is still the top-level document, and still frames the remote page.
    const documents = app.records().filter((line) => line.startsWith('document '));
    assert.deepEqual(documents.map((line) => /uri="([^"]*)"/.exec(line)[1]), ['http://app.localhost/index.html']);
    const fresh = performance.now();
    await fixture.post('close', { since: app.startedAt });
    const exit = await app.proc.waitExit(15000);
    assert.equal(exit?.code, 0, `"close" still works after the links (${(performance.now() - fresh).toFixed(0)} ms)\n${app.describe()}`);
  });
});
