// The Win32 window shell under Wine, with Halvorine's own window definition, observed from X11
// as the end-to-end tests observe the Linux window. window_probe.exe holds the window;
// window_remote.exe gives it orders from outside, as another program on the desktop would.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { ScreenGrabber } from '../e2e/lib/xgrab.mjs';
import { colourHex, hex } from '../e2e/lib/x11.mjs';
import { exitOf, waitFor } from '../e2e/lib/process.mjs';
import { BACKGROUND, Probe, SIZE, TITLE, checkExe, iconSource, x11 } from './lib/wine.mjs';

// The root window's own colour during the film: nothing the window could paint, so a frame
// that shows it shows what lies beneath the window.
const ROOT = 0xff00ff;

// Gives the root window a plain background of colour and repaints it (ChangeWindowAttributes
// with CWBackPixel, then ClearArea), over the grabber's own connection.
async function paintRoot(grabber, colour) {
  const attributes = Buffer.alloc(16);
  attributes[0] = 2; // ChangeWindowAttributes
  attributes.writeUInt16LE(4, 2);
  attributes.writeUInt32LE(grabber.root, 4);
  attributes.writeUInt32LE(1 << 1, 8); // CWBackPixel
  attributes.writeUInt32LE(colour, 12);
  const clear = Buffer.alloc(16);
  clear[0] = 61; // ClearArea, the whole window
  clear.writeUInt16LE(4, 2);
  clear.writeUInt32LE(grabber.root, 4);
  grabber.socket.write(attributes);
  grabber.socket.write(clear);
  await grabber.grab({ x: 0, y: 0, width: 1, height: 1 }); // a round trip: both are done
}

// Where a window is on the screen (GetGeometry; a child of the root answers in root
// coordinates), over the grabber's connection, which has no request of its own in flight.
async function geometryOf(grabber, window) {
  const request = Buffer.alloc(8);
  request[0] = 14; // GetGeometry
  request.writeUInt16LE(2, 2);
  request.writeUInt32LE(window, 4);
  const replied = new Promise((resolve, reject) => (grabber.waiting = { resolve, reject }));
  grabber.socket.write(request);
  const { message } = await replied;
  if (message[0] !== 1) return null; // gone already
  return { x: message.readInt16LE(12), y: message.readInt16LE(14), width: message.readUInt16LE(16),
    height: message.readUInt16LE(18) };
}

// Screenshots of the probe's window from the moment the window manager maps it until afterMs
// later: the whole screen until something is mapped, then, as soon as a mapped top-level
// window of the probe's size is seen, only its area.
async function filmStart({ afterMs = 1500, maxMs = 30000 } = {}) {
  const grabber = await ScreenGrabber.open(x11.display);
  await paintRoot(grabber, ROOT);
  grabber.watchMaps();
  const probe = new Probe();
  const t0 = performance.now();
  let rect = null;
  let map = null;
  let looked = 0;
  const frames = [];
  try {
    while (performance.now() - t0 < maxMs && probe.proc.running) {
      for (; !rect && looked < grabber.maps.length; looked++) {
        const g = await geometryOf(grabber, grabber.maps[looked].window);
        if (g?.width === SIZE.width && g?.height === SIZE.height) {
          rect = g;
          map = { ...grabber.maps[looked], index: looked };
        }
      }
      if (map && performance.now() - map.at > afterMs) break;
      const asked = performance.now();
      const grab = await grabber.grab(rect ?? undefined);
      if (grab.mapsSeen > 0) frames.push({ grab, at: asked });
      // Whole screens are large: only the latest few of them wait to be judged.
      if (!rect && frames.length > 10) frames.shift();
    }
  } finally {
    grabber.close();
  }
  const id = await probe.window();
  const root = colourHex(ROOT);
  const judged = frames
    .filter((frame) => map && frame.grab.mapsSeen > map.index)
    .map((frame) => {
      const colours = frame.grab.image(rect).colours();
      const shown = [...colours.keys()];
      let state = 'wrong';
      if (shown.every((colour) => colour === BACKGROUND)) state = 'background';
      else if (shown.every((colour) => colour === BACKGROUND || colour === root)) state = 'unpainted';
      // When it was asked for: the server took it at some moment after that, and after the map.
      return { at: Math.max(0, frame.at - map.at), colours, state };
    });
  const filmed = map !== null && (await x11.topLevelOf(id)) === map.window;
  return { probe, id, filmed, judged };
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

  test('paints nothing but #191920 from the moment it is mapped', (t) => {
    assert.ok(film.filmed, 'the window manager was seen mapping the probe\'s window');
    const { judged } = film;
    assert.ok(judged.length > 0, 'frames were taken after the window was mapped');
    const runs = [];
    for (const frame of judged) {
      if (runs.at(-1)?.state === frame.state) runs.at(-1).to = frame.at;
      else runs.push({ state: frame.state, from: frame.at, to: frame.at });
    }
    t.diagnostic(runs.map((run) => `${run.state} ${run.from.toFixed(0)}-${run.to.toFixed(0)} ms after the map`).join(', '));
    const wrong = judged.filter((frame) => frame.state === 'wrong');
    assert.deepEqual(
      wrong.map((frame) => `${frame.at.toFixed(0)} ms: ${JSON.stringify([...frame.colours].slice(0, 4))}`),
      [],
      'frames in which the window shows anything but its background',
    );
    // Wine maps its X window before its first drawing reaches it: until then the screen shows
    // what lies beneath, the root's colour here. Once drawn, the window stays drawn.
    const firstPainted = judged.findIndex((frame) => frame.state === 'background');
    assert.ok(firstPainted >= 0, 'the window was painted');
    assert.ok(judged.slice(firstPainted).every((frame) => frame.state === 'background'), 'drawn once, it stays drawn');
    assert.ok(judged[firstPainted].at < 1000, `drawn ${judged[firstPainted].at.toFixed(0)} ms after the map`);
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

  test('hiding takes it off the screen; showing puts it back where it was', async () => {
    const before = await x11.geometry(id);
    await probe.order('hide', /^hide: ok$/);
    await waitFor('the window to be unmapped', async () => (await x11.geometry(id)).mapState !== 'IsViewable', {
      timeoutMs: 5000,
    });
    assert.equal((await probe.report()).flags.visible, false);
    await probe.order('show', /^show: ok$/);
    await waitFor('the window to be mapped again', async () => (await x11.geometry(id)).mapState === 'IsViewable', {
      timeoutMs: 5000,
    });
    const now = await x11.geometry(id);
    assert.deepEqual({ x: now.x, y: now.y, width: now.width, height: now.height },
      { x: before.x, y: before.y, width: before.width, height: before.height });
    assert.equal((await x11.describe(id)).wmState, 'Normal');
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

describe('the system shadow', () => {
  // Wine draws no shadow (its desktop composes no frames) and cannot show the minimise
  // animation; what it can show is how the window asks for both: a caption style whose frame is
  // calculated away, with no sizing border, the composited frame extended into the client area,
  // and still an undecorated window of exactly its client size.
  test('comes from a caption style with its frame calculated away, and the frame extended into the window', async (t) => {
    // Wine's trace names each call of its stub, with the window's handle.
    const probe = new Probe({ env: { WINEDEBUG: 'fixme-all,fixme+dwmapi' } });
    t.after(() => probe.stop());
    const id = await probe.window();
    const line = await probe.order('styles', /^styles /);
    const styles = Object.fromEntries(line.slice(7).split(' ').map((pair) => pair.split('=')));
    assert.deepEqual(
      { popup: styles.popup, caption: styles.caption, sizing: styles.sizing, minimizebox: styles.minimizebox },
      { popup: '1', caption: '1', sizing: '0', minimizebox: '1' });
    assert.deepEqual({ outer: styles.outer, client: styles.client }, { outer: '1000x600', client: '1000x600' },
      'the window is its client area');
    const facts = await x11.describe(id);
    assert.deepEqual(facts.frameExtents, [0, 0, 0, 0], 'the window manager drew no frame');
    assert.equal(facts.motifDecorations, 0, '_MOTIF_WM_HINTS asks for no decorations');
    const g = await x11.geometry(id);
    assert.deepEqual({ width: g.width, height: g.height }, SIZE);
    const calls = probe.proc.stderr.split('\n').filter((each) => each.includes('DwmExtendFrameIntoClientArea'));
    assert.ok(calls.some((each) => each.includes(`(${styles.hwnd},`)),
      `DwmExtendFrameIntoClientArea for the window ${styles.hwnd}: ${JSON.stringify(calls)}`);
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
