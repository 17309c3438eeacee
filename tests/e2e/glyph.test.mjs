// The error panel's warning sign is a colour emoji ("⚠️", emoji presentation). A desktop without
// a colour emoji font draws it as an empty black box instead, which is what a plain Debian
// install did before the package recommended one. Nothing listens on the remote host's address
// in this file's tests, so the frame's load is refused and the panel comes at once.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { launch, stopAll } from './lib/app.mjs';
import { startDesktop } from './lib/display.mjs';
import { notInNamespace, workDir } from './lib/env.mjs';
import { loaderState } from './lib/paint.mjs';
import { waitFor } from './lib/process.mjs';
import { X11 } from './lib/x11.mjs';

// The sign's yellow. The panel is otherwise the loader colour, white and grey, and text is drawn
// in grey levels, so nothing else on it comes near this.
const isYellow = (r, g, b) => r >= 0xc0 && g >= 0x80 && b <= 0x70;
// Noto's sign at the panel's 48 px shows about 1400 yellow pixels in a 52 x 52 box here; half of
// that still tells a drawn sign from none, whatever the renderer's edges come to.
const MIN_YELLOW = 700;
const MAX_SIGN_SIDE = 80;

// The yellow pixels of image: how many, and the box they lie in.
function yellowOf(image) {
  let count = 0;
  const box = { left: Infinity, top: Infinity, right: -1, bottom: -1 };
  for (let y = 0, i = 0; y < image.height; y++) {
    for (let x = 0; x < image.width; x++, i += 3) {
      if (!isYellow(image.data[i], image.data[i + 1], image.data[i + 2])) continue;
      count++;
      box.left = Math.min(box.left, x);
      box.right = Math.max(box.right, x);
      box.top = Math.min(box.top, y);
      box.bottom = Math.max(box.bottom, y);
    }
  }
  return { count, width: box.right - box.left + 1, height: box.bottom - box.top + 1, box };
}

// Pure black: the engine's empty box for a glyph that no font has. The sign's own dark parts
// are not that dark.
function blackOf(image) {
  let count = 0;
  for (let i = 0; i < image.data.length; i += 3) {
    if (image.data[i] <= 8 && image.data[i + 1] <= 8 && image.data[i + 2] <= 8) count++;
  }
  return count;
}

describe('the error panel', { skip: notInNamespace }, () => {
  let desktop;
  let x11;

  before(async () => {
    desktop = await startDesktop();
    x11 = new X11(desktop.display);
  });

  after(async () => {
    await stopAll();
    await desktop?.stop();
  });

  test('draws its warning sign in colour, not as an empty box', async (t) => {
    const app = launch(desktop.display);
    t.after(() => app.stop());
    const g = await x11.geometry(await app.window());
    let image;
    await waitFor('the error panel', async () => {
      image = await x11.screenshot({ x: g.x, y: g.y, width: g.width, height: g.height });
      return loaderState(image) === 'error';
    }, { timeoutMs: 20000, intervalMs: 100 });
    // A page that has just switched to the panel may still be laying out its glyphs.
    await waitFor('the warning sign', async () => {
      image = await x11.screenshot({ x: g.x, y: g.y, width: g.width, height: g.height });
      return yellowOf(image).count >= MIN_YELLOW;
    }, { timeoutMs: 3000, intervalMs: 100 }).catch(() => {});
    await image.savePng(join(workDir(), 'error-panel-sign.png'));

    const yellow = yellowOf(image);
    const black = blackOf(image);
    t.diagnostic(`${yellow.count} yellow pixels in ${yellow.width} x ${yellow.height} at ${yellow.box.left},${yellow.box.top}; ${black} black`);
    assert.ok(yellow.count >= MIN_YELLOW, `the panel shows ${yellow.count} yellow pixels, fewer than the sign's ${MIN_YELLOW}: is a colour emoji font installed?`);
    // One sign, not yellow fringes scattered over the text.
    assert.ok(yellow.width <= MAX_SIGN_SIDE && yellow.height <= MAX_SIGN_SIDE,
      `the yellow pixels spread over ${yellow.width} x ${yellow.height}, more than one sign's ${MAX_SIGN_SIDE} x ${MAX_SIGN_SIDE}`);
    assert.equal(black, 0, 'the panel shows black, as the empty box of a missing glyph is drawn');
  });
});
