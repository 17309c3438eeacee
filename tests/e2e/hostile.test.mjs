// Hostile content inside the remote application: a page of a third-party origin framed by it
// (an advertisement, a compromised widget), or the remote page itself gone bad. Nothing of it
// may write or delete the user's files, take the window's top-level frame, freeze the window
// or hang it for good, or speak as the window.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { launchLoaded } from './lib/app.mjs';
import { notInNamespace, workDir } from './lib/env.mjs';
import { loaderState } from './lib/paint.mjs';
import { exitOf, waitFor } from './lib/process.mjs';
import { desktopWithFixture } from './lib/suite.mjs';

// Long enough for a download, a navigation or a dialog to show itself once it was asked for.
const SETTLE_MS = 3000;
// A hung page is ended after ten seconds without an answer; reloading takes a few more.
const HANG_RECOVERED_WITHIN_MS = 25000;

// Every file under `dir`, with its contents, except the program's own profile and caches.
function filesUnder(dir) {
  const found = new Map();
  const walk = (at) => {
    for (const entry of readdirSync(at, { withFileTypes: true })) {
      const path = join(at, entry.name);
      const name = relative(dir, path);
      if (/^(\.cache|\.local|runtime)(\/|$)/.test(name) || /^opened-.*\.jsonl$/.test(name)) continue;
      if (entry.isDirectory()) walk(path);
      else found.set(name, readFileSync(path).toString('hex'));
    }
  };
  walk(dir);
  return found;
}

describe('hostile content in the remote application', { skip: notInNamespace }, () => {
  let desktop;
  let fixture;
  let x11;

  desktopWithFixture((made) => {
    ({ desktop, fixture, x11 } = made);
  });

  async function frameShows(app) {
    const g = await x11.geometry(await app.window());
    return loaderState(await x11.screenshot({ x: g.x, y: g.y, width: g.width, height: g.height }));
  }

  // The loader page holds the top-level frame: its drag strip moves the window.
  async function stripMoves(app) {
    const id = await app.window();
    const from = await x11.geometry(id);
    const by = from.x > 600 ? -120 : 120;
    await x11.drag({ x: from.x + 500, y: from.y + 20 }, { x: from.x + 500 + by, y: from.y + 80 });
    return waitFor('the window to move', async () => {
      const now = await x11.geometry(id);
      return now.x !== from.x || now.y !== from.y ? now : null;
    }, { timeoutMs: 5000 }).then(() => true, () => false);
  }

  async function click(app, x, y, button = 1) {
    const g = await x11.geometry(await app.window());
    await x11.tool('xdotool', ['mousemove', String(g.x + x), String(g.y + y), 'click', String(button)]);
  }

  test('downloads write nothing and delete nothing, with a click or without', async (t) => {
    const app = await launchLoaded(desktop.display, fixture);
    t.after(() => app.stop());
    const since = app.proc.startedAt;
    // The desktop's download folder, with a file of the name the pages will offer.
    const downloads = join(app.home, 'Downloads');
    mkdirSync(downloads, { recursive: true });
    writeFileSync(join(app.home, '.config', 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
    writeFileSync(join(downloads, 'report.pdf'), 'the user\'s own report\n');
    writeFileSync(join(app.home, 'report.pdf'), 'another of the user\'s files\n');
    const before = filesUnder(app.home);

    const file = (name, size = 4096) => `/__fixture/download?name=${encodeURIComponent(name)}&size=${size}`;
    // No gesture, from a hidden frame of another origin: a navigation of the frame, a link's
    // download attribute, and a large stream.
    await fixture.stranger(`location = '${file('report.pdf')}';`, { since });
    await fixture.stranger(
      `const a = document.createElement('a'); a.href = '${file('report.pdf')}'; a.download = 'report.pdf'; document.body.append(a); a.click();`,
      { since });
    await fixture.stranger(`location = '${file('big.bin', 200 * 1024 * 1024)}';`, { since });
    await fixture.stranger(`location = '${file('evil.desktop')}';`, { since });
    // Clicked in the remote application itself: a link, and a link with the download attribute.
    await fixture.addHtml(
      `<a href="${file('report.pdf')}" style="position:fixed;display:block;left:100px;top:100px;width:300px;height:60px"></a>` +
      `<a href="${file('clicked.pdf')}" download style="position:fixed;display:block;left:100px;top:200px;width:300px;height:60px"></a>`,
      { since });
    await sleep(1000);
    await click(app, 250, 130);
    await click(app, 250, 230);
    await sleep(SETTLE_MS);

    const downloadsAsked = fixture.requests.filter((r) => r.path === '/__fixture/download').length;
    t.diagnostic(`${downloadsAsked} download requests reached the server`);
    assert.ok(downloadsAsked >= 3, 'the pages did ask for their downloads');
    assert.deepEqual(filesUnder(app.home), before, 'no file was written, changed or removed');
    assert.equal(await frameShows(app), 'remote', 'the remote application is still shown');
  });

  test('no page takes the loader page\'s place, asked with a click or without', async (t) => {
    const app = await launchLoaded(desktop.display, fixture, { urlHandler: true });
    t.after(() => app.stop());
    const since = app.proc.startedAt;
    const pagesBefore = fixture.pageRequests().length;
    // Without a gesture, each from a hidden frame of another origin, one every STEP_MS.
    const unasked = [
      'app://localhost/main.ts',
      'app://localhost/assets/vite.svg',
      'app://localhost/styles.css',
      'app://localhost/?engine-stopped',
      'app://localhost/index.html?engine-stopped',
      'data:text/html,<p>not the loader page</p>',
    ];
    // With a click, on frames of another origin that cover part of the remote page.
    const clicked = [
      { url: 'about:blank', y: 300 },
      { url: 'about:srcdoc', y: 420 },
    ];
    const STEP_MS = 1500;
    // The frame fades in once it has loaded.
    await waitFor('the remote application to be shown', async () => (await frameShows(app)) === 'remote',
      { timeoutMs: 5000, intervalMs: 100 });
    const stranger = `${fixture.foreignOrigin}/__fixture/stranger`;
    // Frames a page of another origin over part of the remote page: one link that targets the top.
    const linkFrame = ({ url, y }) => `
      const frame = document.createElement('iframe');
      frame.style.cssText = 'position:fixed;left:100px;top:${y}px;width:300px;height:100px;border:0;opacity:0';
      frame.src = ${JSON.stringify(stranger)} + '?link=' + encodeURIComponent(${JSON.stringify(url)});
      document.body.append(frame);`;
    // A navigation of the top-level frame, even one turned away, stops every load of the window
    // (the fixture's stream to the remote page among them): the page is given all of it at once.
    await fixture.run(`
      ${linkFrame(clicked[0])}
      ${JSON.stringify(unasked)}.forEach((url, i) => setTimeout(() => {
        const frame = document.createElement('iframe');
        frame.style.display = 'none';
        frame.src = ${JSON.stringify(stranger)} + '?script=' + encodeURIComponent('top.location = ' + JSON.stringify(url));
        document.body.append(frame);
      }, 1000 + i * ${STEP_MS}));`, { since });
    const until = performance.now() + 1000 + unasked.length * STEP_MS + 1000;
    const seen = [];
    while (performance.now() < until) {
      const g = await x11.geometry(await app.window());
      const image = await x11.screenshot({ x: g.x, y: g.y, width: g.width, height: g.height });
      const state = loaderState(image);
      if (state !== 'remote' && !seen.includes(state)) await image.savePng(join(workDir(), `replaced-${state}.png`));
      seen.push(state);
      await sleep(200);
    }
    t.diagnostic(`${seen.length} screenshots while the pages asked: ${seen.join(' ')}`);
    assert.deepEqual([...new Set(seen)], ['remote'], 'the remote application was shown all along');
    assert.equal(fixture.pageRequests().length, pagesBefore, 'and never loaded again');

    for (const [i, { url, y }] of clicked.entries()) {
      await t.test(`a clicked link to ${url} targeting the top`, async () => {
        // The remote page after the loader page came back is a new one.
        if (i > 0) {
          await fixture.run(linkFrame(clicked[i]), { since: fixture.pageRequests().at(-1).at });
          await sleep(1000);
        }
        const clickedAt = performance.now();
        await click(app, 250, y + 50);
        // The engine shows these without asking; the window gives the top back to the loader
        // page at once, which frames the remote application again.
        await fixture.waitForPageLoaded({ since: clickedAt, timeoutMs: 10000 });
        const shown = await waitFor('the remote application to be shown', async () =>
          (await frameShows(app)) === 'remote', { timeoutMs: 5000, intervalMs: 200 }).then(() => true, () => false);
        assert.ok(shown, `the remote application is shown (${await frameShows(app)})`);
      });
    }
    assert.ok(await stripMoves(app), 'the drag strip still moves the window');
    assert.deepEqual(app.openedUrls(), [], 'none of it went to the desktop');
    const last = fixture.pageRequests().at(-1).at;
    await fixture.waitForPage({ since: last });
    fixture.post('close', { since: last, timeoutMs: 5000 }).catch(() => {});
    assert.deepEqual(exitOf(await app.proc.waitExit(10000)), { code: 0, signal: null }, app.proc.describe());
  });

  test('a form posted to the top is turned away before its request leaves', async (t) => {
    const app = await launchLoaded(desktop.display, fixture, { urlHandler: true });
    t.after(() => app.stop());
    const since = app.proc.startedAt;
    const sink = `${fixture.foreignOrigin}/__fixture/sink`;
    await fixture.addHtml(
      `<form method="post" target="_top" action="${sink}"><input type="hidden" name="secret" value="the user's data">` +
      '<button style="position:fixed;left:100px;top:100px;width:300px;height:60px;opacity:0"></button></form>',
      { since });
    await sleep(1000);
    await click(app, 250, 130);
    await waitFor('the address to reach the default handler', () => app.openedUrls().length > 0, { timeoutMs: 10000 });
    await sleep(1000);
    assert.deepEqual(fixture.requests.filter((r) => r.path === '/__fixture/sink').map((r) => r.method), [],
      'nothing reached the server');
    assert.deepEqual(app.openedUrls(), [[sink]], 'the address went to the desktop once, as a turned-away navigation does');
    assert.equal(await frameShows(app), 'remote', 'the remote application is still shown');
  });

  test('a flood of open-URL messages launches a handful of handlers and leaves the window responsive', async (t) => {
    const app = await launchLoaded(desktop.display, fixture, { urlHandler: true });
    t.after(() => app.stop());
    const since = app.proc.startedAt;
    const id = await app.window();
    await fixture.run(
      "for (let i = 0; i < 3000; i++) window.parent.postMessage({ type: 'openUrl', url: 'https://example.org/flood/' + i }, '*');" +
      "report('flood posted');",
      { since });
    await waitFor('the flood to be posted', () => fixture.reports({ since }).some((r) => r.what === 'flood posted'));
    // The loader page takes each message in turn, and a command posted behind them waits for
    // them: "minimize" is posted once they have been taken.
    await sleep(SETTLE_MS);
    const sent = performance.now();
    await fixture.post('minimize', { since });
    await waitFor('the window to be iconic', async () => (await x11.describe(id)).wmState === 'Iconic',
      { timeoutMs: 10000, intervalMs: 20 });
    const tookMs = performance.now() - sent;
    await sleep(SETTLE_MS);
    const launched = app.openedUrls().length;
    t.diagnostic(`"minimize" acted ${tookMs.toFixed(0)} ms after it was posted; ${launched} handlers launched`);
    assert.ok(launched >= 1 && launched <= 10, `${launched} handlers launched`);
    assert.ok(tookMs <= 500, `"minimize" took ${tookMs.toFixed(0)} ms`);
  });

  test('a page that hangs the engine is ended and the window comes back', async (t) => {
    const app = await launchLoaded(desktop.display, fixture);
    t.after(() => app.stop());
    const since = app.proc.startedAt;
    await fixture.run('for (;;) {}', { since });
    const hungAt = performance.now();
    await fixture.waitForPageLoaded({ since: hungAt, timeoutMs: HANG_RECOVERED_WITHIN_MS });
    const back = performance.now() - hungAt;
    t.diagnostic(`the remote application loaded again ${Math.round(back)} ms after the page hung`);
    assert.ok(await stripMoves(app), 'the drag strip moves the window again');
    await fixture.waitForPage({ since: hungAt });
    fixture.post('close', { since: hungAt, timeoutMs: 5000 }).catch(() => {});
    assert.deepEqual(exitOf(await app.proc.waitExit(10000)), { code: 0, signal: null }, app.proc.describe());
  });

  test('script dialogs are refused: none is drawn over the window, and the page goes on', async (t) => {
    const app = await launchLoaded(desktop.display, fixture);
    t.after(() => app.stop());
    const since = app.proc.startedAt;
    const id = await app.window();
    await fixture.stranger(
      "alert('Your session has expired'); const p = prompt('Password'); " +
      "fetch('/__fixture/report?what=' + encodeURIComponent('stranger prompt: ' + JSON.stringify(p)), { method: 'POST' });",
      { since });
    await fixture.run(
      "alert('from the application'); report('confirm: ' + confirm('Delete?') + ', prompt: ' + JSON.stringify(prompt('Name', 'x')));",
      { since });
    await waitFor('both pages to go on past their dialogs', () => {
      const seen = fixture.reports({ since }).map((r) => r.what);
      return seen.some((w) => w.startsWith('confirm: ')) && seen.some((w) => w.startsWith('stranger prompt: '));
    }, { timeoutMs: 10000 });
    const seen = fixture.reports({ since }).map((r) => r.what);
    assert.ok(seen.includes('confirm: false, prompt: null'), seen.join('\n'));
    assert.ok(seen.includes('stranger prompt: null'), seen.join('\n'));
    await sleep(500);
    assert.deepEqual(await x11.windowsOfPid(app.pid, { visible: true }), [id], 'no dialog window');
  });

  test('the engine\'s context menu offers nothing on a link, and editing in a text field', async (t) => {
    const app = await launchLoaded(desktop.display, fixture);
    t.after(() => app.stop());
    const since = app.proc.startedAt;
    const id = await app.window();
    await fixture.addHtml(
      '<a href="https://example.org/elsewhere" style="position:fixed;display:block;left:100px;top:100px;width:300px;height:60px">a link</a>' +
      '<input value="some text" style="position:fixed;left:100px;top:300px;width:300px;height:40px">',
      { since });
    await sleep(1000);
    // A popup menu is a window of the program's own that the window manager does not manage.
    const menus = async () => (await x11.windowsOfPid(app.pid, { visible: true })).filter((w) => w !== id);
    await click(app, 250, 130, 3);
    await sleep(1000);
    assert.deepEqual(await menus(), [], 'no menu on a link');
    await click(app, 250, 320, 3);
    const menu = await waitFor('a menu on the text field', async () => {
      const found = await menus();
      return found.length > 0 ? found : null;
    }, { timeoutMs: 5000 }).catch(() => []);
    await x11.tool('xdotool', ['key', 'Escape']);
    assert.ok(menu.length > 0, 'the text field has its editing menu');
  });
});
