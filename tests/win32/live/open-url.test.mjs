// URLs the remote application asks to open, on the live engine: its open-URL messages go through
// the loader page and the bridge to the desktop's handler (url_recorder.exe, registered in the
// test's Wine prefix), once each and unchanged; the schemes that must stay inside reach nothing.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { workDir } from '../../e2e/lib/env.mjs';
import { waitFor } from '../../e2e/lib/process.mjs';
import { launchLoaded, liveDesktop, notLive, urlHandler, winePrograms } from './lib/live.mjs';

const CUSTOM_SCHEME = 'halvorine-test';
// A second hand-over of the same message would follow the first at once; this also keeps the
// posts at a person's pace, under the window's limit on URLs leaving it.
const SECOND_HANDOVER_MS = 1000;
// How long a URL that must open nothing is given to open something anyway.
const QUIET_MS = 1500;

describe('the remote application opens URLs, on the live engine', { skip: notLive }, () => {
  let desktop;
  let fixture;
  let x11;
  let web;
  let kept;
  let app;
  let since;

  liveDesktop((shared) => ({ desktop, fixture, x11 } = shared), {
    prepare: async (shown) => {
      web = await urlHandler(shown.display, 'web', ['http', 'https', 'mailto']);
      // Handlers for what must never leave the window, so that a hand-over would be seen.
      kept = await urlHandler(shown.display, 'kept', [CUSTOM_SCHEME, 'javascript']);
    },
  });
  before(async () => {
    app = await launchLoaded(desktop.display, fixture);
    since = app.startedAt;
  });

  // Posts an open-URL record from the remote page and waits until the web handler has been
  // started for it; returns every start since the post, a second one included.
  async function open(url) {
    const before = web.launches().length;
    await fixture.post({ type: 'openUrl', url }, { since });
    await waitFor(`a hand-over of ${JSON.stringify(url)}`, () => web.launches().length > before, { timeoutMs: 15000 });
    await sleep(SECOND_HANDOVER_MS);
    return web.launches().slice(before);
  }

  test('URLs reach the handler once each, byte for byte, and nothing in them runs', async (t) => {
    const marker = (name) => join(workDir(), `open-url-${process.pid}-${name}`);
    const rows = [
      { url: 'https://example.org/search?q="two words"&lang=en', shows: 'double quotes, a space and an ampersand' },
      { url: "https://example.org/it's 'quoted'", shows: 'single quotes' },
      { url: 'https://example.org/a|b^c<d>e\\f', shows: 'a pipe, a caret, angle brackets and a backslash' },
      { url: 'https://example.org/100%25%20%ZZ%', shows: 'percent signs, valid escapes or not, are not decoded' },
      // Wine's shell expands %NAME% when NAME is set, which Windows does only when asked to:
      // the variable is one no environment sets.
      { url: 'https://example.org/%NO_SUCH_VARIABLE% !x! %%', shows: 'what a command interpreter would expand' },
      { url: `https://example.org/$(touch ${marker('dollar')})`, marker: 'dollar', shows: 'command substitution runs nothing' },
      { url: 'https://example.org/Grüße/日本語/🙂?q=ü#ß', shows: 'text outside ASCII, outside the BMP too' },
      // Wine's shell gives up on a command line of about a thousand characters or more, where
      // Windows takes URLs of twice that.
      { url: `https://example.org/long?${'x'.repeat(875)}`, shows: 'a long URL' },
      { url: 'mailto:someone@example.org?subject=a b&body="quoted"', shows: 'another scheme of the same handler' },
    ];
    for (const row of rows) {
      await t.test(row.shows, async () => {
        const launches = await open(row.url);
        assert.deepEqual(launches, [web.commandLine(row.url)], 'the URL arrives once, unchanged, as the registered command says');
        if (row.marker) assert.ok(!existsSync(marker(row.marker)), `${marker(row.marker)} was created`);
      });
    }
    assert.deepEqual(kept.launches(), [], 'the other handler was not started');
    assert.ok(app.proc.running, app.describe());
  });

  test('file:, javascript: and a custom scheme reach no handler and start nothing', async (t) => {
    // The shell would start this program if a file: URL reached it.
    const refused = [
      `file:///${kept.path.replaceAll('\\', '/')}`,
      'javascript:alert(document.domain)',
      `${CUSTOM_SCHEME}:thing`,
    ];
    const webBefore = web.launches().length;
    const programsBefore = winePrograms();
    for (const url of refused) await fixture.post({ type: 'openUrl', url }, { since });
    // Handled in order: once this one is out, the others have had their turn.
    const last = 'https://example.org/after-the-refused';
    assert.deepEqual(await open(last), [web.commandLine(last)]);
    await sleep(QUIET_MS);
    t.diagnostic(`refused: ${refused.join(' ')}`);
    assert.deepEqual(kept.launches(), [], 'no handler of the kept schemes, and not the program, was started');
    assert.equal(web.launches().length, webBefore + 1, 'the web handler got only the last URL');
    // The web handler's own start has ended by now: no other Windows program runs.
    assert.deepEqual(winePrograms(), programsBefore, 'Windows programs running');
  });

  test('a flood of open-URL messages starts a handful of handlers and leaves the window responsive', async (t) => {
    const id = await app.window();
    const before = web.launches().length;
    await fixture.run(
      "for (let i = 0; i < 3000; i++) window.parent.postMessage({ type: 'openUrl', url: 'https://example.org/flood/' + i }, '*');" +
      "report('flood posted');",
      { since });
    await waitFor('the flood to be posted', () => fixture.reports({ since }).some((r) => r.what === 'flood posted'));
    // A command posted behind the flood waits for the loader page to take every message of it.
    await sleep(3000);
    const sent = performance.now();
    await fixture.post('minimize', { since });
    await waitFor('the window to be iconic', async () => (await x11.describe(id)).wmState === 'Iconic',
      { timeoutMs: 15000, intervalMs: 50 });
    const tookMs = performance.now() - sent;
    await sleep(3000);
    const launched = web.launches().length - before;
    t.diagnostic(`"minimize" acted ${tookMs.toFixed(0)} ms after it was posted; ${launched} handlers started`);
    assert.ok(launched >= 1 && launched <= 10, `${launched} handlers started`);
    assert.ok(app.proc.running, app.describe());
  });
});
