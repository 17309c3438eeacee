// The window as the user meets it: its first frames, its shape, and closing it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { launch, SIZE, TITLE } from './lib/app.mjs';
import { notInNamespace, workDir } from './lib/env.mjs';
import { exitOf, waitFor } from './lib/process.mjs';
import { desktopWithFixture } from './lib/suite.mjs';
import { classify } from './lib/paint.mjs';
import { ScreenGrabber } from './lib/xgrab.mjs';

// What must be the same on every start, whatever the command line says.
async function windowFacts(x11, id) {
  const d = await x11.describe(id);
  const g = await x11.geometry(id);
  return {
    title: d.title,
    wmName: d.wmName,
    wmClass: d.wmClass,
    size: { width: g.width, height: g.height },
    minSize: d.minSize,
    maxSize: d.maxSize,
    motifDecorations: d.motifDecorations,
    frameExtents: d.frameExtents,
    wmState: d.wmState,
    netState: d.netState.filter((s) => s !== '_NET_WM_STATE_FOCUSED').sort(),
  };
}

// "loading x12 (700-950 ms), remote x1 (990 ms)": the states of a film, run by run.
function runsOf(frames) {
  const runs = [];
  for (const f of frames) {
    const last = runs.at(-1);
    if (last?.state === f.state) {
      last.count++;
      last.to = f.at;
    } else runs.push({ state: f.state, count: 1, from: f.at, to: f.at });
  }
  const ms = (t) => t.toFixed(0);
  return runs
    .map((r) => `${r.state} x${r.count} (${r.count > 1 ? `${ms(r.from)}-${ms(r.to)}` : ms(r.from)} ms)`)
    .join(', ');
}

// Screenshots of the screen, as fast as they come, from the start of the program until the
// remote page has been fully revealed (at least minMs, at most maxMs). Until the window has been
// found the whole screen is taken, and kept only once some window has been mapped; after that
// only the window's area is taken and judged at once, so the film holds verdicts, not pictures.
// Each frame says whether the window was already mapped when it was taken.
async function filmStart(x11, start, { minMs, maxMs }) {
  const grabber = await ScreenGrabber.open(x11.display);
  grabber.watchMaps();
  const app = start();
  const t0 = app.proc.startedAt;
  let id = null;
  let rect = null;
  const finder = (async () => {
    while (!rect && performance.now() - t0 < maxMs && app.proc.running) {
      const ids = await x11.windowsOfPid(app.pid, { visible: true });
      if (ids.length === 1) {
        const g = await x11.geometry(ids[0]).catch(() => null);
        if (g?.mapState === 'IsViewable') {
          id = ids[0];
          rect = { x: g.x, y: g.y, width: g.width, height: g.height };
          break;
        }
      }
      await sleep(25);
    }
  })();
  // Pictures that may show a fault are kept for the failure message: the first few of those
  // taken before the window was found, and the first few of those after.
  const keepers = [0, 0];
  const judge = (frame, phase) => {
    const image = frame.grab.image(rect);
    delete frame.grab;
    Object.assign(frame, classify(image));
    const suspect = frame.state === 'wrong' || (frame.state === 'unpainted' && frame.mapsSeen > 0);
    if (suspect && keepers[phase]++ < 5) frame.image = image;
  };
  const frames = [];
  try {
    for (;;) {
      const at = performance.now();
      if (at - t0 > maxMs || !app.proc.running) break;
      const cut = rect;
      const grab = await grabber.grab(cut ?? undefined);
      const frame = { at: at - t0, mapsSeen: grab.mapsSeen };
      if (cut) {
        frame.grab = grab;
        judge(frame, 1);
        frames.push(frame);
        if (at - t0 > minMs && frame.state === 'remote') break;
      } else if (grab.mapsSeen > 0) {
        frame.grab = grab;
        frames.push(frame);
      } else {
        frames.push({ ...frame, state: 'unpainted' }); // nothing is mapped yet: bare root
      }
      // Leave the machine some breath: the program under test is starting at the same time.
      await sleep(5);
    }
  } finally {
    grabber.close();
  }
  await finder;
  if (!rect) return { app, rect, frames: [] };
  for (const frame of frames) if (frame.grab) judge(frame, 0);
  const topLevel = await x11.topLevelOf(id);
  const mapIndex = grabber.maps.findIndex((m) => m.window === topLevel);
  for (const frame of frames) frame.mapped = mapIndex >= 0 && frame.mapsSeen > mapIndex;
  const mappedAt = mapIndex >= 0 ? grabber.maps[mapIndex].at - t0 : null;
  return { app, rect, mappedAt, frames };
}

describe('the window', { skip: notInNamespace }, () => {
  let desktop;
  let fixture;
  let x11;

  desktopWithFixture((made) => {
    ({ desktop, fixture, x11 } = made);
  });

  test('shows only #191920 from its first mapped frame until the remote page is revealed', async (t) => {
    // Holding the page back keeps the loader on screen long enough to be filmed for a while.
    fixture.delayPage(1500);
    let app;
    t.after(() => app?.stop());
    let film;
    try {
      film = await filmStart(x11, () => (app = launch(desktop.display)), { minMs: 3000, maxMs: 12000 });
    } finally {
      fixture.delayPage(0);
    }
    assert.ok(film.rect, `no window appeared\n${app.proc.describe()}`);
    assert.ok(film.mappedAt !== null, 'the window manager was seen mapping the window');
    const { frames } = film;
    const summary = runsOf(frames);
    t.diagnostic(`window mapped at ${film.mappedAt.toFixed(0)} ms; ${frames.length} frames: ${summary}`);

    const keep = async (frame, why) => {
      let where = '';
      if (frame.image) {
        const path = join(workDir(), `first-frames-${frame.at.toFixed(0)}ms.png`);
        await frame.image.savePng(path);
        where = ` (picture: ${path}, kept with HALVORINE_E2E_KEEP=1)`;
      }
      return `${why} at ${frame.at.toFixed(0)} ms after start${where}: ` +
        `colours ${JSON.stringify(frame.wrongColours)}, black ${frame.black}, #f6f5f4 ${frame.theme}`;
    };
    for (const frame of frames) {
      if (frame.state === 'wrong') assert.fail(await keep(frame, 'a frame shows neither the loader nor the remote page'));
      if (frame.state === 'unpainted' && frame.mapped) {
        assert.fail(await keep(frame, 'the mapped window paints nothing, showing what lies beneath (black on a plain desktop)'));
      }
    }
    const painted = frames.filter((f) => f.state !== 'unpainted');
    assert.ok(painted.length > 0 && painted[0].state === 'loading', `the first painted frame is the loader: ${summary}`);
    const firstRemote = painted.findIndex((f) => f.state === 'remote');
    assert.ok(firstRemote > 0, `the remote page is revealed in the end: ${summary}`);
    assert.ok(
      painted.slice(firstRemote).every((f) => f.state === 'remote'),
      `once revealed the page stays: ${summary}`,
    );
    const firstRevealing = painted.findIndex((f) => f.state === 'revealing');
    if (firstRevealing >= 0) {
      assert.ok(
        painted.slice(firstRevealing).every((f) => f.state !== 'loading'),
        `the reveal does not go back to the loader: ${summary}`,
      );
    }
    const page = fixture.pageRequests().at(-1);
    assert.ok(page?.servedAt, 'the remote page was served');
    const servedAt = page.servedAt - app.proc.startedAt;
    const early = painted.find((f) => f.state !== 'loading' && f.at < servedAt);
    assert.ok(!early, `the loader gave way at ${early?.at.toFixed(0)} ms, before the page was served at ${servedAt.toFixed(0)} ms`);

    const exit = await app.closeThroughWindowManager();
    assert.deepEqual(exitOf(exit), { code: 0, signal: null }, app.proc.describe());
  });

  describe('once open', () => {
    let app;
    let id;
    let facts;

    before(async () => {
      app = launch(desktop.display);
      id = await app.window();
      facts = await windowFacts(x11, id);
    });

    after(() => app?.stop());

    test('is titled "Halvorine", undecorated, 1000 x 600 with min = max, focused and not maximized', async () => {
      assert.equal(facts.title, TITLE, 'title (_NET_WM_NAME)');
      assert.equal(facts.wmName, TITLE, 'title (WM_NAME)');
      // The desktop entry's StartupWMClass: a task bar ties the window to the entry by it.
      assert.equal(facts.wmClass, '"com.tarvessa.halvorine", "com.tarvessa.halvorine"', 'WM_CLASS (instance, class)');
      assert.deepEqual(await x11.windowsTitled(TITLE), [id], 'exactly one window has the title, and it is ours');
      assert.deepEqual(facts.size, SIZE, 'client area');
      assert.deepEqual(facts.minSize, SIZE, 'WM_NORMAL_HINTS minimum size');
      assert.deepEqual(facts.maxSize, SIZE, 'WM_NORMAL_HINTS maximum size');
      assert.equal(facts.motifDecorations, 0, '_MOTIF_WM_HINTS asks for no decorations');
      assert.deepEqual(facts.frameExtents, [0, 0, 0, 0], 'the window manager drew no frame');
      assert.equal(facts.wmState, 'Normal', 'WM_STATE');
      // Given once the window is mapped, for the task bar and the window switcher.
      await waitFor('the window icon', async () => (await x11.iconSize(id)) === '256x256', {
        timeoutMs: 5000,
      });
      for (const state of ['MAXIMIZED_VERT', 'MAXIMIZED_HORZ', 'FULLSCREEN', 'HIDDEN', 'ABOVE', 'BELOW']) {
        assert.ok(!facts.netState.includes(`_NET_WM_STATE_${state}`), `_NET_WM_STATE has no ${state}`);
      }
      await waitFor('the new window to have the focus', async () => (await x11.activeWindow()) === id, {
        timeoutMs: 5000,
      });
    });

    test('keeps its size when the user drags its corner with the window manager', async () => {
      // Openbox resizes any window on Alt + right-button drag; only the size hints stop it.
      const g = await x11.geometry(id);
      const corner = { x: g.x + g.width - 5, y: g.y + g.height - 5 };
      await x11.drag(corner, { x: corner.x + 200, y: corner.y + 150 }, { button: 3, modifiers: ['alt'] });
      await x11.drag(corner, { x: corner.x - 300, y: corner.y - 200 }, { button: 3, modifiers: ['alt'] });
      await sleep(300);
      const now = await x11.geometry(id);
      assert.deepEqual({ width: now.width, height: now.height }, SIZE);
    });

    test('frames the remote application and nothing else', async () => {
      await fixture.waitForPageLoaded({ since: app.proc.startedAt });
      // With HALVORINE_E2E_SCREENSHOT=<file.png>, the window as the user sees it once the remote
      // application is revealed is kept there: the picture in docs/ comes from this run.
      const picture = process.env.HALVORINE_E2E_SCREENSHOT;
      if (picture) {
        const shot = async () => {
          const g = await x11.geometry(id);
          return x11.screenshot({ x: g.x, y: g.y, width: g.width, height: g.height });
        };
        await waitFor('the remote page to be revealed', async () => classify(await shot()).state === 'remote', {
          timeoutMs: 10000,
          intervalMs: 100,
        });
        await sleep(500);
        await (await shot()).savePng(picture);
      }
      const pages = fixture.pageRequests().filter((r) => r.at > app.proc.startedAt);
      assert.equal(pages.length, 1, 'the remote page was requested once');
      assert.equal(pages[0].headers['sec-fetch-dest'], 'iframe', 'the page was requested for a frame');
      assert.deepEqual(
        fixture.requests.filter((r) => r.origin !== fixture.remoteOrigin).map((r) => `${r.origin}${r.path}`),
        [],
        'nothing but the remote application was asked for',
      );
    });

    test('starts the same whatever the command line says', async (t) => {
      // Each row is a start that must look exactly like the start without arguments.
      const rows = [
        { args: ['--help'], shows: 'no help text instead of a window' },
        { args: ['--version'], shows: 'no version text instead of a window' },
        { args: [`${fixture.foreignOrigin}/`], shows: 'a URL is neither framed nor opened' },
        { args: ['--name=intruder', '--class=Intruder'], shows: "GTK's own options are not taken" },
        { args: ['--display=:4242'], shows: 'the display comes from the environment only' },
        { args: ['--no-such-option', '', 'two words', '--'], shows: 'unknown and odd arguments are no error' },
      ];
      for (const { args, shows } of rows) {
        await t.test(`${JSON.stringify(args)}: ${shows}`, async () => {
          const other = launch(desktop.display, { args });
          try {
            const otherId = await other.window();
            assert.deepEqual(await windowFacts(x11, otherId), facts);
            await fixture.waitForPageLoaded({ since: other.proc.startedAt });
            assert.deepEqual(
              fixture.requests.filter((r) => r.origin !== fixture.remoteOrigin).map((r) => `${r.origin}${r.path}`),
              [],
              'nothing but the remote application was asked for',
            );
            const exit = await other.closeThroughWindowManager();
            assert.deepEqual(exitOf(exit), { code: 0, signal: null }, other.proc.describe());
          } finally {
            await other.stop();
          }
        });
      }
    });

    test('closing it through the window manager ends the process with status 0', async () => {
      const exit = await app.closeThroughWindowManager();
      assert.ok(exit, `still running 10 s after the close request\n${app.proc.describe()}`);
      assert.deepEqual(exitOf(exit), { code: 0, signal: null }, app.proc.describe());
    });
  });
});
