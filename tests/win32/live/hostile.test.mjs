// Hostile content inside the remote application, on the live engine: a page of a third-party
// origin framed by it, or the remote page itself gone bad. Downloads write nothing, a page that
// hangs is ended and the window comes back, and only the application's own origins may show a
// script dialog, the window's own.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { remoteOrigin } from '../../e2e/lib/env.mjs';
import { loaderState } from '../../e2e/lib/paint.mjs';
import { exitOf, waitFor } from '../../e2e/lib/process.mjs';
import { TITLE, launchLoaded, liveDesktop, notLive } from './lib/live.mjs';

// Long enough for a download or a dialog to show itself once it was asked for.
const SETTLE_MS = 3000;
// The engine reports a page that does not answer after a few seconds, the window ends it ten
// seconds after the first report, and loading it again takes a few more.
const HANG_RECOVERED_WITHIN_MS = 40000;

// Every file under `dir`, with its contents.
function filesUnder(dir) {
  const found = new Map();
  const walk = (at) => {
    for (const entry of readdirSync(at, { withFileTypes: true })) {
      const path = join(at, entry.name);
      if (entry.isDirectory()) walk(path);
      else found.set(relative(dir, path), readFileSync(path).toString('hex'));
    }
  };
  walk(dir);
  return found;
}

describe('hostile content in the remote application, on the live engine', { skip: notLive }, () => {
  let desktop;
  let fixture;
  let x11;
  liveDesktop((shared) => ({ desktop, fixture, x11 } = shared));

  async function click(app, x, y, button = 1) {
    const g = await x11.geometry(await app.window());
    await x11.tool('xdotool', ['mousemove', String(g.x + x), String(g.y + y), 'sleep', '0.1', 'click', String(button)]);
  }

  async function frameShows(app) {
    const g = await x11.geometry(await app.window());
    return loaderState(await x11.screenshot({ x: g.x, y: g.y, width: g.width, height: g.height }));
  }

  test('downloads write nothing, with a click or without', async (t) => {
    const app = await launchLoaded(desktop.display, fixture);
    t.after(() => app.stop());
    const since = app.startedAt;
    // The download folder, with a file of the name the pages offer.
    writeFileSync(join(app.downloads, 'report.pdf'), 'the user\'s own report\n');
    const before = filesUnder(app.downloads);
    const home = filesUnder(join(app.folder, 'home'));

    const file = (name, size = 4096) => `/__fixture/download?name=${encodeURIComponent(name)}&size=${size}`;
    // No gesture, from hidden frames of another origin: a navigation of the frame, a link's
    // download attribute, and a large stream.
    await fixture.stranger(`location = '${file('report.pdf')}';`, { since });
    await fixture.stranger(
      `const a = document.createElement('a'); a.href = '${file('report.pdf')}'; a.download = 'report.pdf'; document.body.append(a); a.click();`,
      { since });
    await fixture.stranger(`location = '${file('big.bin', 200 * 1024 * 1024)}';`, { since });
    // Clicked in the remote application itself: a link, and a link with the download attribute.
    await fixture.addHtml(
      `<a href="${file('clicked.pdf')}" style="position:fixed;display:block;left:100px;top:100px;width:300px;height:60px;background:#2aa05a"></a>` +
      `<a href="${file('attribute.pdf')}" download style="position:fixed;display:block;left:100px;top:200px;width:300px;height:60px;background:#2aa05a"></a>`,
      { since });
    await sleep(1000);
    await click(app, 250, 130);
    await click(app, 250, 230);
    await sleep(SETTLE_MS);

    const asked = fixture.requests.filter((r) => r.path === '/__fixture/download').length;
    const started = app.records().filter((line) => line.startsWith('event DownloadStarting '));
    const outcomes = app.records().filter((line) => line.startsWith('download-outcome '));
    t.diagnostic(`${asked} download requests reached the server; ${started.length} downloads started`);
    assert.ok(asked >= 5, `the pages asked for their downloads (${asked})`);
    assert.equal(started.length, asked, 'each download asked the window');
    assert.deepEqual(outcomes, started.map(() => 'download-outcome cancelled=true saved=false'), 'the window cancelled each');
    assert.deepEqual(filesUnder(app.downloads), before, 'nothing written, changed or removed in the download folder');
    assert.deepEqual(filesUnder(join(app.folder, 'home')), home, 'nor in the program\'s home');
    assert.equal(await frameShows(app), 'remote', 'the remote application is still shown');
  });

  test('a page that hangs, and asks to stay, is reported, ended, and the window comes back', async (t) => {
    const app = await launchLoaded(desktop.display, fixture);
    t.after(() => app.stop());
    const since = app.startedAt;
    // A page the user has clicked in may ask to stay when it is left; then it hangs.
    await fixture.run("addEventListener('beforeunload', (event) => { event.preventDefault(); event.returnValue = ''; });" +
      "addEventListener('pointerdown', () => report('pressed'));", { since });
    await sleep(500);
    await click(app, 500, 300);
    await waitFor('the press to reach the remote page', () => fixture.reports({ since }).some((r) => r.what === 'pressed'));
    await fixture.run('for (;;) {}', { since });
    const hungAt = performance.now();
    await fixture.waitForPageLoaded({ since: hungAt, timeoutMs: HANG_RECOVERED_WITHIN_MS });
    const back = performance.now() - hungAt;
    const reports = app.records().filter((line) => line === 'event ProcessFailed kind=render-process-unresponsive handlers=1');
    t.diagnostic(`the remote application loaded again ${Math.round(back)} ms after the page hung, after ${reports.length} reports`);
    assert.ok(reports.length >= 2, `the engine reported the page unresponsive again and again (${reports.length})`);
    assert.ok(app.records().includes('script-dialog-outcome kind=beforeunload engine_dialog=false accepted=true page_gets=leave'),
      'the page\'s wish to stay was let go');
    const shown = await waitFor('the remote application to be shown', async () => (await frameShows(app)) === 'remote',
      { timeoutMs: 10000, intervalMs: 200 }).then(() => true, () => false);
    assert.ok(shown, `the remote application is shown (${await frameShows(app)})`);
    await fixture.waitForPage({ since: hungAt });
    fixture.post('close', { since: hungAt, timeoutMs: 5000 }).catch(() => {});
    assert.deepEqual(exitOf(await app.proc.waitExit(15000)), { code: 0, signal: null }, app.describe());
  });

  test('script dialogs: a stranger\'s are refused; the application\'s are the window\'s own', async (t) => {
    const app = await launchLoaded(desktop.display, fixture);
    t.after(() => app.stop());
    const since = app.startedAt;
    const id = await app.window();
    const dialogTitle = `${TITLE} \u2014 ${remoteOrigin}`;
    const reported = (prefix) => fixture.reports({ since }).map((r) => r.what).find((what) => what.startsWith(prefix));

    await fixture.stranger(
      "alert('Your session has expired'); const c = confirm('Allow?'); const p = prompt('Password');" +
      "fetch('/__fixture/report?what=' + encodeURIComponent('stranger: ' + JSON.stringify([c, p])), { method: 'POST' });",
      { since });
    await waitFor('the stranger to go on past its dialogs', () => reported('stranger: '), { timeoutMs: 10000 });
    await sleep(500);
    assert.equal(reported('stranger: '), 'stranger: [false,null]', 'refused: confirm false, prompt null');
    assert.deepEqual(await x11.windowsTitled(dialogTitle, { visible: true }), [], 'no dialog was shown');

    // The application's own: the window shows each, and the user's answer reaches the page.
    const prompt = "report('prompt: ' + JSON.stringify(prompt('Name', 'x')))";
    for (const { script, keys, gets } of [
      { script: "report('confirm: ' + confirm('Delete?'))", keys: ['key', 'Return'], gets: 'confirm: true' },
      { script: prompt, keys: ['key', 'Escape'], gets: 'prompt: null' },
      // The default text, or all of it where it is selected, then the user's own.
      { script: prompt, keys: ['key', 'BackSpace', 'type', 'Ada L', 'key', 'Return'], gets: 'prompt: "Ada L"' },
    ]) {
      await t.test(`${gets}, answered with ${keys.filter((_, i) => i % 2).join(' ')}`, async () => {
        const at = performance.now();
        await fixture.run(script, { since });
        const [dialog] = await waitFor('the window\'s dialog', async () => {
          const found = await x11.windowsTitled(dialogTitle, { visible: true });
          return found.length > 0 ? found : null;
        }, { timeoutMs: 10000, intervalMs: 100 });
        await sleep(300);
        await x11.tool('xdotool', ['windowactivate', '--sync', String(dialog)]);
        // One call each: xdotool's type takes every argument after it as text.
        for (let i = 0; i < keys.length; i += 2) await x11.tool('xdotool', [keys[i], '--delay', '50', keys[i + 1]]);
        await waitFor(`the page to get its answer (${gets})`, () =>
          fixture.reports({ since: at }).some((r) => r.what.startsWith(gets.split(':')[0] + ':')), { timeoutMs: 10000 });
        assert.deepEqual(fixture.reports({ since: at }).map((r) => r.what), [gets]);
      });
    }
    const dialogs = app.records().filter((line) => line.startsWith('event ScriptDialogOpening '));
    assert.equal(dialogs.length, 6, dialogs.join('\n'));
    assert.ok(app.proc.running && (await x11.windowsTitled(TITLE, { visible: true })).includes(id), app.describe());
  });

  test('the engine\'s context menu: nothing on a link, editing in a text field, none where the page takes the click', async (t) => {
    const app = await launchLoaded(desktop.display, fixture);
    t.after(() => app.stop());
    const since = app.startedAt;
    await fixture.addHtml(
      '<a href="https://example.org/elsewhere" style="position:fixed;display:block;left:100px;top:100px;width:300px;height:60px;background:#2aa05a">a link</a>' +
      '<input value="some text" style="position:fixed;left:100px;top:300px;width:300px;height:40px">' +
      '<div oncontextmenu="event.preventDefault()" style="position:fixed;left:500px;top:300px;width:300px;height:60px;background:#2aa05a"></div>',
      { since });
    await sleep(1000);
    const menus = () => app.records().filter((line) => line.startsWith('context-menu-outcome '));
    for (const { at, shows, outcome } of [
      { at: { x: 250, y: 130 }, shows: 'a link', outcome: 'context-menu-outcome shown=none reason=handled' },
      { at: { x: 250, y: 320 }, shows: 'a text field', outcome: 'context-menu-outcome shown="emoji,-,undo,redo,-,cut,copy,paste,pasteAsPlainText,-,selectAll"' },
    ]) {
      await t.test(shows, async () => {
        const before = menus().length;
        await click(app, at.x, at.y, 3);
        await waitFor('the engine\'s menu', () => menus().length > before, { timeoutMs: 10000 });
        assert.deepEqual(menus().slice(before), [outcome]);
      });
    }
    const before = app.records().filter((line) => line.startsWith('event ContextMenuRequested ')).length;
    await click(app, 650, 330, 3);
    await sleep(SETTLE_MS);
    assert.equal(app.records().filter((line) => line.startsWith('event ContextMenuRequested ')).length, before,
      'a click the page took asks for no menu');
  });
});
