// Links that the remote application asks to open: what reaches the system's URL handlers, and
// that nothing else runs on the way.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { launchLoaded, stopAll } from './lib/app.mjs';
import { descendantsOf } from './lib/procfs.mjs';
import { startDesktop } from './lib/display.mjs';
import { notInNamespace } from './lib/env.mjs';
import { startFixture } from './lib/fixture.mjs';
import { waitFor } from './lib/process.mjs';

const CUSTOM_SCHEME = 'halvorine-test';
// Handlers of their own for schemes that must never leave the window, so that a hand-over
// would be seen: the desktop asks a scheme's handler before it looks at a file's type.
const KEPT_IN = [CUSTOM_SCHEME, 'file', 'javascript'];

// How long a record that must open nothing is given to open something anyway, after a request
// posted behind it has been handed over.
const QUIET_MS = 1000;

// The loader page and the bridge script both listen for the messages; a second hand-over of
// the same message would follow the first at once, well within this. It also keeps the posts
// at the pace of a person clicking links: past a short burst the window lets one URL a second
// leave.
const SECOND_HANDOVER_MS = 1000;

const hexOf = (launch) => launch.raw.map((arg) => arg.toString('hex'));

describe('the remote application opens URLs', { skip: notInNamespace }, () => {
  let desktop;
  let fixture;
  let app;
  let since;

  before(async () => {
    desktop = await startDesktop();
    fixture = await startFixture();
    // The working directory is the private home, so that a stray relative "touch" lands where
    // the test looks.
    app = await launchLoaded(desktop.display, fixture, {
      urlHandler: true,
      schemeHandlers: KEPT_IN,
      inHome: true,
    });
    since = app.proc.startedAt;
  });

  after(async () => {
    await stopAll();
    await fixture?.stop();
    await desktop?.stop();
  });

  // Posts an open-URL record and waits until `handler` has been launched for it; returns every
  // launch of the handler since the post, a second one included.
  async function open(url, handler) {
    const before = app.launches(handler).length;
    await fixture.post({ type: 'openUrl', url }, { since });
    await waitFor(`a hand-over of ${JSON.stringify(url)}`, () => app.launches(handler).length > before, {
      timeoutMs: 10000,
    });
    await sleep(SECOND_HANDOVER_MS);
    return app.launches(handler).slice(before);
  }

  const filesInHome = () => readdirSync(app.home).filter((name) => !/^opened-.*\.jsonl$/.test(name)).sort();

  test('URLs reach the default handler byte for byte as one argument, and nothing else runs', async (t) => {
    const marker = (name) => join(app.home, name);
    const rows = [
      { url: 'https://example.org/search?q="two words"&lang=en', shows: 'double quotes, a space and an ampersand' },
      { url: "https://example.org/it's 'quoted'", shows: 'single quotes, which end a shell\'s quoting' },
      { url: 'https://example.org/a|b^c<d>e\\f', shows: 'a pipe, a caret, angle brackets and a backslash' },
      { url: 'https://example.org/100%25%20%ZZ%', shows: 'percent signs, valid escapes or not, are not decoded' },
      { url: 'https://example.org/%PATH% !x! %%', shows: 'what a Windows command line would expand' },
      // A leading space would leave the system no scheme to choose a handler by.
      { url: 'https://example.org/ padded  ', shows: 'trailing spaces are not trimmed' },
      { url: `https://example.org/$(touch ${marker('dollar')})`, marker: 'dollar', shows: 'command substitution runs nothing' },
      { url: 'https://example.org/`touch backtick`', marker: 'backtick', shows: 'backticks run nothing' },
      { url: `https://example.org/a;touch ${marker('semicolon')};b`, marker: 'semicolon', shows: 'a semicolon runs nothing' },
      { url: `https://example.org/a\ntouch ${marker('newline')}`, marker: 'newline', shows: 'a line break runs nothing' },
      { url: 'https://example.org/Grüße/日本語/🙂?q=ü#ß', shows: 'text outside ASCII is passed on unchanged' },
      { url: `mailto:someone@example.org?subject=a&body="$(touch ${marker('mailto')})"`, marker: 'mailto', shows: 'another scheme of the same handler' },
    ];
    const filesBefore = filesInHome();
    for (const row of rows) {
      await t.test(row.shows, async () => {
        const launches = await open(row.url, 'web');
        assert.deepEqual(launches.map((l) => l.argv), [[row.url]], 'the URL arrives once, as one argument');
        assert.deepEqual(launches.map(hexOf), [[Buffer.from(row.url).toString('hex')]], 'byte for byte');
        if (row.marker) assert.ok(!existsSync(marker(row.marker)), `${marker(row.marker)} was created`);
      });
    }
    assert.deepEqual(app.launches(CUSTOM_SCHEME), [], 'the other handler was not launched');
    assert.deepEqual(filesInHome(), filesBefore, 'nothing new in the working directory');
    assert.ok(app.proc.running, app.proc.describe());
  });

  test('file:, javascript: and a custom scheme reach no handler and start no process', async (t) => {
    const processes = () => descendantsOf(app.pid).map((p) => `${p.name} ${p.pid} ${p.start}`).sort();
    const before = processes();
    const webBefore = app.launches('web').length;
    const refused = [
      `file://${join(app.home, 'opened-web.jsonl')}`,
      'javascript:alert(document.domain)',
      `${CUSTOM_SCHEME}:thing`,
    ];
    for (const url of refused) await fixture.post({ type: 'openUrl', url }, { since });
    // Handled in order: once this one is out, the others have had their turn.
    const last = 'https://example.org/after-the-refused';
    assert.deepEqual((await open(last, 'web')).map((l) => l.argv), [[last]]);
    await sleep(QUIET_MS);
    t.diagnostic(`refused: ${refused.join(' ')}`);
    for (const scheme of KEPT_IN) assert.deepEqual(app.launches(scheme), [], `the ${scheme}: handler was launched`);
    assert.equal(app.launches('web').length, webBefore + 1, 'the web handler got only the last URL');
    // The web handler's own launch has ended by now; nothing else was started.
    assert.deepEqual(processes(), before, 'processes under the program');
  });

  test('messages that are no open-URL request with a string url open nothing', async (t) => {
    const rows = [
      { message: { type: 'openUrl' }, shows: 'a record without url' },
      { message: { type: 'openUrl', url: null }, shows: 'url null' },
      { message: { type: 'openUrl', url: 5 }, shows: 'url a number' },
      { message: { type: 'openUrl', url: ['https://example.org/in-a-list'] }, shows: 'a URL inside a list' },
      { message: { type: 'openUrl', url: { href: 'https://example.org/in-a-record' } }, shows: 'a URL inside a record' },
      { message: { type: 'OpenUrl', url: 'https://example.org/letter-case' }, shows: 'type in other letter case' },
      { message: { url: 'https://example.org/no-type' }, shows: 'a record without type' },
      { message: 'https://example.org/bare-string', shows: 'a bare URL' },
      { message: 'openUrl', shows: 'the bare word' },
    ];
    const before = { web: app.launches('web').length, custom: app.launches(CUSTOM_SCHEME).length };
    for (const row of rows) await fixture.post(row.message, { since });
    // Messages are handled in the order they are posted, so once a request posted behind them
    // has been handed over, they have had their turn.
    const url = 'https://example.org/posted-last';
    await open(url, 'web');
    await sleep(QUIET_MS);
    const opened = app.launches('web').slice(before.web).map((l) => l.argv);
    t.diagnostic(`posted: ${rows.map((r) => r.shows).join('; ')}`);
    assert.deepEqual(opened, [[url]], 'only the request posted last was handed over');
    assert.equal(app.launches(CUSTOM_SCHEME).length, before.custom);
    assert.ok(app.proc.running, app.proc.describe());
  });
});
