// Telling apart what a screenshot of the window shows: the dark loader, the remote page fading
// in, or something that must never be seen (GTK's light theme colour, black, bare root).
import { REMOTE_COLOUR } from './fixture.mjs';
import { colourHex } from './x11.mjs';

export const LOADER_COLOUR = [0x19, 0x19, 0x20];
export const GTK_THEME_COLOUR = [0xf6, 0xf5, 0xf4];
export const BLACK = [0, 0, 0];
const WHITE = [0xff, 0xff, 0xff];

const TOLERANCE = 2;

export function near(p, q, tolerance = TOLERANCE) {
  return Math.abs(p[0] - q[0]) <= tolerance && Math.abs(p[1] - q[1]) <= tolerance && Math.abs(p[2] - q[2]) <= tolerance;
}

// Whether p is a mix of a and b (as a cross-fade between them gives); returns the share of b.
export function mixOf(p, a, b, tolerance = TOLERANCE) {
  let axis = 0;
  for (let c = 1; c < 3; c++) if (Math.abs(b[c] - a[c]) > Math.abs(b[axis] - a[axis])) axis = c;
  const t = Math.min(1, Math.max(0, (p[axis] - a[axis]) / (b[axis] - a[axis])));
  for (let c = 0; c < 3; c++) {
    if (Math.abs(p[c] - (a[c] + t * (b[c] - a[c]))) > tolerance + 1) return null;
  }
  return t;
}

// The loader's spinner sits in the middle of the window; its pixels are white over the dark
// background and are checked on their own.
export function spinnerBox(width, height) {
  const half = 32;
  return { x: Math.floor(width / 2) - half, y: Math.floor(height / 2) - half, width: 2 * half, height: 2 * half };
}

// Classifies a screenshot of exactly the window's area:
//   unpainted: mostly the root window's black and white stipple, the window draws nothing yet
//   loading:   the loader colour everywhere outside the spinner
//   revealing: mixes of the loader colour and the remote page, some of them not the loader colour
//   remote:    the remote page everywhere
//   wrong:     anything else; wrongColours then lists the commonest offending colours
export function classify(image) {
  const box = spinnerBox(image.width, image.height);
  const { data, width, height } = image;
  let loader = 0;
  let remote = 0;
  let mixed = 0;
  let black = 0;
  let white = 0;
  let theme = 0;
  let outsideBox = 0;
  const wrong = new Map();
  const p = [0, 0, 0];
  for (let y = 0, i = 0; y < height; y++) {
    const rowInBox = y >= box.y && y < box.y + box.height;
    for (let x = 0; x < width; x++, i += 3) {
      p[0] = data[i];
      p[1] = data[i + 1];
      p[2] = data[i + 2];
      const isBlack = p[0] === 0 && p[1] === 0 && p[2] === 0;
      if (isBlack) black++;
      else if (p[0] === 255 && p[1] === 255 && p[2] === 255) white++;
      // Inside the spinner's box only the spinner's own colours (white over the background)
      // appear; black there is still a fault.
      if (rowInBox && x >= box.x && x < box.x + box.width) continue;
      outsideBox++;
      if (near(p, LOADER_COLOUR)) loader++;
      else if (near(p, REMOTE_COLOUR)) remote++;
      else if (mixOf(p, LOADER_COLOUR, REMOTE_COLOUR) !== null) mixed++;
      else {
        if (near(p, GTK_THEME_COLOUR)) theme++;
        const key = colourHex(p);
        wrong.set(key, (wrong.get(key) ?? 0) + 1);
      }
    }
  }
  const total = width * height;
  let state;
  if (white > total * 0.1 && black + white > total * 0.95) state = 'unpainted';
  else if (wrong.size > 0 || black > 0) state = 'wrong';
  else if (loader === outsideBox) state = 'loading';
  else if (remote === outsideBox) state = 'remote';
  else state = 'revealing';
  const wrongColours = [...wrong].sort((a, b) => b[1] - a[1]).slice(0, 5);
  return { state, loader, remote, mixed, black, theme, wrongColours };
}

// What the loader overlay shows in a screenshot of exactly the window's area: 'spinner' (the
// spinner alone on the loader colour), 'error' (the error panel, whose white "Try Again" button
// lies below the middle, where the spinner never reaches), 'remote' (the remote page), or
// 'other'.
export function loaderState(image) {
  const box = spinnerBox(image.width, image.height);
  let whiteBelow = 0;
  let whiteInBox = 0;
  for (let y = 0, i = 0; y < image.height; y++) {
    for (let x = 0; x < image.width; x++, i += 3) {
      if (image.data[i] < 0xf0 || image.data[i + 1] < 0xf0 || image.data[i + 2] < 0xf0) continue;
      if (y >= box.y + box.height) whiteBelow++;
      else if (y >= box.y && x >= box.x && x < box.x + box.width) whiteInBox++;
    }
  }
  if (whiteBelow > 1500) return 'error';
  const { state } = classify(image);
  if (state === 'remote') return 'remote';
  if (state === 'loading' && whiteInBox > 20 && whiteBelow === 0) return 'spinner';
  return 'other';
}
