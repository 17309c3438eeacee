// The Win32 window shell under Wine, with Halvorine's own window definition, observed from X11
// as the end-to-end tests observe the Linux window. window_probe.exe holds the window;
// window_remote.exe gives it orders from outside, as another program on the desktop would.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { ScreenGrabber } from '../e2e/lib/xgrab.mjs';
import { hex } from '../e2e/lib/x11.mjs';
import { waitFor } from '../e2e/lib/process.mjs';
import { BACKGROUND, Probe, SIZE, TITLE, checkExe, iconSource, x11 } from './lib/wine.mjs';

const exitOf = (exit) => exit && { code: exit.code, signal: exit.signal };

// Screenshots from the probe's start until afterMs past the moment its window was found. Until
// then the whole screen is taken (kept only once something has been mapped, the last few only);
// after, just the window's area. Each frame says how many windows had been mapped when it was
// taken, so the frames after the window's own map are known.
async function filmStart({ afterMs = 1500, maxMs = 30000 } = {}) {
  const grabber = await ScreenGrabber.open(x11.display);
  grabber.watchMaps();
  const probe = new Probe();
  const t0 = performance.now();
  let rect = null;
  let foundAt = null;
  let id = null;
  const finder = (async () => {
    id = await probe.window({ timeoutMs: maxMs });
    const g = await x11.geometry(id);
    rect = { x: g.x, y: g.y, width: g.width, height: g.height };
    foundAt = performance.now();
  })();
  finder.catch(() => {});
  const frames = [];
  try {
    while (performance.now() - t0 < maxMs && probe.proc.running) {
      if (foundAt && performance.now() - foundAt > afterMs) break;
      const cut = rect;
      const grab = await grabber.grab(cut ?? undefined);
      if (cut || grab.mapsSeen > 0) frames.push({ grab, cut, at: performance.now() - t0 });
      // Whole screens are large: only the latest few of them wait to be judged.
      const whole = frames.filter((frame) => !frame.cut);
      if (whole.length > 30) frames.splice(frames.indexOf(whole[0]), 1);
      await sleep(5);
    }
  } finally {
    grabber.close();
  }
  await finder;
  const topLevel = await x11.topLevelOf(id);
  const mapIndex = grabber.maps.findIndex((map) => map.window === topLevel);
  const judged = frames
    .filter((frame) => mapIndex >= 0 && frame.grab.mapsSeen > mapIndex)
    .map((frame) => ({ at: frame.at, colours: frame.grab.image(rect).colours() }));
  return { probe, id, rect, mapped: mapIndex >= 0, judged };
}

// _NET_WM_ICON: width, height and width x height ARGB values, for each image.
function iconImages(text) {
  const values = text.slice(text.indexOf('=') + 1).split(',').map((v) => Number(v.trim()));
  const images = [];
  for (let i = 0; i + 2 <= values.length;) {
    const [width, height] = values.slice(i, i + 2);
    images.push({ width, height, argb: values.slice(i + 2, i + 2 + width * height) });
    i += 2 + width * height;
  }
  return images;
}

function pngAsArgb(path) {
  const rgba = execFileSync('/usr/bin/convert-im6.q16', [path, '-depth', '8', 'rgba:-'], {
    maxBuffer: 16 * 1024 * 1024,
  });
  const argb = [];
  for (let i = 0; i < rgba.length; i += 4) {
    argb.push(((rgba[i + 3] << 24) | (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]) >>> 0);
  }
  return argb;
}

describe('the window shell', () => {
  let probe;
  let id;
  let film;

  before(async () => {
    film = await filmStart();
    ({ probe, id } = film);
  });

  after(() => probe?.stop());

  test('shows only #191920 from the first frame in which it is mapped', (t) => {
    assert.ok(film.mapped, 'the window manager was seen mapping the window');
    assert.ok(film.judged.length > 0, 'frames were taken after the window was mapped');
    t.diagnostic(`${film.judged.length} frames after the map, ${film.judged[0].at.toFixed(0)}-${film.judged.at(-1).at.toFixed(0)} ms after start`);
    const wrong = film.judged.filter((frame) => frame.colours.size !== 1 || !frame.colours.has(BACKGROUND));
    assert.deepEqual(
      wrong.map((frame) => `${frame.at.toFixed(0)} ms: ${JSON.stringify([...frame.colours].slice(0, 4))}`),
      [],
      'frames showing anything but the background',
    );
  });

  test('is titled "Halvorine", undecorated, 1000 x 600 with min = max, focused, on the taskbar', async () => {
    const facts = await x11.describe(id);
    const g = await x11.geometry(id);
    assert.equal(facts.title, TITLE);
    assert.deepEqual({ width: g.width, height: g.height }, SIZE, 'client area');
    assert.deepEqual(facts.frameExtents, [0, 0, 0, 0], 'the window manager drew no frame');
    assert.equal(facts.motifDecorations, 0, '_MOTIF_WM_HINTS asks for no decorations');
    assert.deepEqual(facts.minSize, SIZE, 'WM_NORMAL_HINTS minimum size');
    assert.deepEqual(facts.maxSize, SIZE, 'WM_NORMAL_HINTS maximum size');
    assert.equal(facts.wmState, 'Normal', 'WM_STATE');
    for (const state of ['SKIP_TASKBAR', 'SKIP_PAGER', 'ABOVE', 'MAXIMIZED_VERT', 'MAXIMIZED_HORZ', 'FULLSCREEN', 'HIDDEN']) {
      assert.ok(!facts.netState.includes(`_NET_WM_STATE_${state}`), `_NET_WM_STATE has no ${state}`);
    }
    assert.deepEqual(facts.windowType, ['_NET_WM_WINDOW_TYPE_NORMAL'], 'a normal top-level window');
    await waitFor('the window to have the focus', async () => (await x11.activeWindow()) === id, {
      timeoutMs: 5000,
    });
    // What the window shell itself reports.
    const { flags, inner, scale } = await probe.report();
    assert.deepEqual(
      { decorated: flags.decorated, resizable: flags.resizable, minimized: flags.minimized,
        visible: flags.visible, focused: flags.focused, minimizable: flags.minimizable,
        closable: flags.closable },
      { decorated: false, resizable: false, minimized: false, visible: true, focused: true,
        minimizable: true, closable: true },
    );
    assert.deepEqual({ x: inner.x, y: inner.y, width: inner.width, height: inner.height, scale },
      { x: g.x, y: g.y, ...SIZE, scale: 1 }, 'geometry in physical pixels, where X11 has it');
    assert.ok(probe.lines().includes(`title ${TITLE}`));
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
    assert.deepEqual((await probe.report()).inner.width, SIZE.width);
  });

  test('carries the default window icon, pixel for pixel, to _NET_WM_ICON', async () => {
    // As numbers: xprop otherwise draws the icons as text pictures.
    const text = await x11.tool('xprop', ['-len', '16000000', '-id', hex(id), '-notype', '-f', '_NET_WM_ICON', '32c', '_NET_WM_ICON'],
      { timeoutMs: 30000 });
    const images = iconImages(text);
    const largest = images.find((image) => image.width === 256 && image.height === 256);
    assert.ok(largest, `a 256 x 256 image among ${JSON.stringify(images.map((i) => `${i.width}x${i.height}`))}`);
    const want = pngAsArgb(iconSource());
    const differ = want.findIndex((pixel, i) => pixel !== largest.argb[i]);
    assert.equal(differ, -1, differ < 0 ? '' :
      `pixel ${differ}: 0x${largest.argb[differ]?.toString(16)} instead of 0x${want[differ].toString(16)}`);
  });

  test('refuses to begin a move while no mouse button is held', async () => {
    const before = await x11.geometry(id);
    await probe.order('drag', /^drag: failed: the primary mouse button is not held$/);
    await x11.tool('xdotool', ['mousemove', String(before.x + 500), String(before.y + 20)]);
    await x11.tool('xdotool', ['mousemove', String(before.x + 600), String(before.y + 90)]);
    await sleep(300);
    const now = await x11.geometry(id);
    assert.deepEqual({ x: now.x, y: now.y }, { x: before.x, y: before.y });
  });

  test('follows the pointer\'s path once a move is begun with the button held', async () => {
    const before = await x11.geometry(id);
    const from = { x: before.x + 500, y: before.y + 20 };
    // Towards the middle of the screen, away from the edges that openbox resists.
    const screen = await x11.screenSize();
    const path = {
      x: before.x + before.width / 2 < screen.width / 2 ? 180 : -180,
      y: before.y + before.height / 2 < screen.height / 2 ? 130 : -130,
    };
    await x11.tool('xdotool', ['mousemove', String(from.x), String(from.y), 'sleep', '0.2', 'mousedown', '1']);
    try {
      // As the page does: the press first, then the command while the button is held.
      await probe.order('drag', /^drag: ok$/);
      await sleep(300);
      const steps = [];
      for (let i = 1; i <= 12; i++) {
        steps.push('mousemove', String(Math.round(from.x + (path.x * i) / 12)),
          String(Math.round(from.y + (path.y * i) / 12)), 'sleep', '0.03');
      }
      await x11.tool('xdotool', steps);
    } finally {
      await x11.tool('xdotool', ['mouseup', '1']);
    }
    const moved = await waitFor('the window to stop moving', async () => {
      const g = await x11.geometry(id);
      return g.x !== before.x || g.y !== before.y ? g : null;
    }, { timeoutMs: 5000 });
    await sleep(300);
    const now = await x11.geometry(id);
    assert.deepEqual({ x: now.x - before.x, y: now.y - before.y }, path, `moved to ${moved.x},${moved.y}`);
    assert.deepEqual({ width: now.width, height: now.height }, SIZE);
    const { inner } = await probe.report();
    assert.deepEqual({ x: inner.x, y: inner.y }, { x: now.x, y: now.y }, 'the window shell sees the same place');
  });

  test('minimise makes it iconic and leaves it running; show keeps it minimised', async () => {
    await probe.order('minimize', /^minimize: ok$/);
    await waitFor('WM_STATE Iconic', async () => (await x11.describe(id)).wmState === 'Iconic', { timeoutMs: 5000 });
    assert.ok(probe.proc.running, 'still running');
    assert.equal((await probe.report()).flags.minimized, true);

    // Minimising again changes nothing; showing a minimised window leaves it minimised.
    await probe.order('minimize', /^minimize: ok$/);
    await probe.order('show', /^show: ok$/);
    await sleep(500);
    assert.equal((await x11.describe(id)).wmState, 'Iconic');
    const { flags } = await probe.report();
    assert.deepEqual({ minimized: flags.minimized, visible: flags.visible }, { minimized: true, visible: true });
    assert.ok(probe.proc.running, 'still running');
  });

  test('a close request ends the event loop with status 0; one after the window is gone does nothing', async () => {
    await probe.order('close', /^close: ok$/);
    const exit = await probe.proc.waitExit(10000);
    assert.deepEqual(exitOf(exit), { code: 0, signal: null }, probe.proc.describe());
    const lines = probe.lines();
    assert.deepEqual(lines.slice(lines.indexOf('close: ok')), [
      'close: ok',
      'destroyed',
      'close after destroyed: failed: the window is gone',
      'exit 0',
    ]);
    assert.deepEqual(await x11.windowsTitled(TITLE), [], 'no window is left');
  });
});

describe('closing', () => {
  test('two close requests in a row close the window once, and the loop ends with status 0', async (t) => {
    const probe = new Probe();
    t.after(() => probe.stop());
    await probe.window();
    await probe.order('close-twice', /^close twice: ok, ok$/);
    const exit = await probe.proc.waitExit(10000);
    assert.deepEqual(exitOf(exit), { code: 0, signal: null }, probe.proc.describe());
    assert.equal(probe.lines().filter((line) => line === 'destroyed').length, 1, probe.proc.describe());
  });

  test('closing it through the window manager ends the loop with status 0', async (t) => {
    const probe = new Probe();
    t.after(() => probe.stop());
    await x11.close(await probe.window());
    const exit = await probe.proc.waitExit(10000);
    assert.deepEqual(exitOf(exit), { code: 0, signal: null }, probe.proc.describe());
    assert.ok(probe.lines().includes('destroyed'));
  });
});

describe('on a display of 144 DPI', () => {
  const desktop = 'HKCU\\Control Panel\\Desktop';

  before(() => checkExe('reg', ['add', desktop, '/v', 'LogPixels', '/t', 'REG_DWORD', '/d', '144', '/f']));
  after(() => checkExe('reg', ['delete', desktop, '/v', 'LogPixels', '/f']));

  test('the 1000 x 600 logical pixels are 1500 x 900 physical ones, and stay so', async (t) => {
    const probe = new Probe();
    t.after(() => probe.stop());
    const id = await probe.window();
    const g = await x11.geometry(id);
    const facts = await x11.describe(id);
    const scaled = { width: 1500, height: 900 };
    assert.deepEqual({ width: g.width, height: g.height }, scaled, 'client area');
    assert.deepEqual([facts.minSize, facts.maxSize], [scaled, scaled], 'WM_NORMAL_HINTS minimum and maximum');
    const { inner, scale } = await probe.report();
    assert.deepEqual({ width: inner.width, height: inner.height, scale }, { ...scaled, scale: 1.5 });
    await probe.order('close', /^close: ok$/);
    assert.deepEqual(exitOf(await probe.proc.waitExit(10000)), { code: 0, signal: null });
  });
});
