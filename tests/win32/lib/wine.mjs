// Windows programs under Wine for the win32 tests. They run on the display and in the Wine
// prefix that with-wine-display set up (DISPLAY, WINEPREFIX), with standard input closed: a
// Win32 message loop under Wine does not end while a thread blocks reading it.
import { copyFileSync, mkdtempSync } from 'node:fs';
import { basename, join } from 'node:path';
import { GiveUp, Proc, check, run, waitFor } from '../../e2e/lib/process.mjs';
import { X11 } from '../../e2e/lib/x11.mjs';

export const TITLE = 'Halvorine';
export const SIZE = { width: 1000, height: 600 };
export const BACKGROUND = '#191920';

if (!process.env.DISPLAY || !process.env.WINEPREFIX) {
  throw new Error('the win32 tests run under tests/wine/with-wine-display (DISPLAY and WINEPREFIX)');
}
export const display = process.env.DISPLAY;
export const x11 = new X11(display);

// A program of the test build (HALVORINE_WIN32_BIN) or the product (HALVORINE_EXE).
export const program = (name) => join(process.env.HALVORINE_WIN32_BIN, `${name}.exe`);
export const product = () => process.env.HALVORINE_EXE;
export const iconSource = () => process.env.HALVORINE_ICON_SOURCE;

// Wine reaches the Unix file system through drive Z:.
export const windowsPath = (unixPath) => `Z:${unixPath.replaceAll('/', '\\')}`;

// A scratch folder of this run; with-wine-display's own folder goes when the run ends.
export function scratch(prefix) {
  return mkdtempSync(join(process.env.TMPDIR ?? '/tmp', `halvorine-win32-${prefix}-`));
}

// Copies files into folder, keeping their names; returns the copies' paths.
export function copyInto(folder, ...files) {
  return files.map((file) => {
    const copy = join(folder, basename(file));
    copyFileSync(file, copy);
    return copy;
  });
}

export function start(exe, args = [], options = {}) {
  return new Proc(basename(exe), 'wine', [exe, ...args], { env: process.env, ...options });
}

// Runs a Windows program to its end.
export function runExe(exe, args = [], options = {}) {
  return run('wine', [exe, ...args], { env: process.env, timeoutMs: 60000, ...options });
}

export function checkExe(exe, args = [], options = {}) {
  return check('wine', [exe, ...args], { env: process.env, timeoutMs: 60000, ...options });
}

// window_probe.exe: Halvorine's window definition on the window shell, taking orders from
// window_remote.exe and printing a line for each event.
export class Probe {
  constructor({ env } = {}) {
    this.proc = start(program('window_probe'), [], env ? { env: { ...process.env, ...env } } : {});
  }

  lines() {
    return this.proc.stdout.split('\n').map((line) => line.replace(/\r$/, '')).filter(Boolean);
  }

  // The first line from index on that matches pattern, once it has been printed.
  async waitLine(pattern, { timeoutMs = 20000, from = 0 } = {}) {
    return waitFor(`window_probe to print ${pattern}`, async () => {
      const found = this.lines().slice(from).find((line) => pattern.test(line));
      if (found) return found;
      if (!this.proc.running) throw new GiveUp(`window_probe ended\n${this.proc.describe()}`);
      return null;
    }, { timeoutMs, intervalMs: 20 });
  }

  // Posts an order and waits for the probe's answer to it.
  async order(name, answer) {
    const from = this.lines().length;
    await checkExe(program('window_remote'), [name]);
    return answer ? this.waitLine(answer, { from }) : undefined;
  }

  async report() {
    const from = this.lines().length;
    await checkExe(program('window_remote'), ['report']);
    const flagsLine = await this.waitLine(/^flags /, { from });
    const geometryLine = await this.waitLine(/^geometry /, { from });
    const flags = Object.fromEntries(flagsLine.slice(6).split(' ').map((pair) => {
      const [key, value] = pair.split('=');
      return [key, value === '1'];
    }));
    const [, x, y, width, height, scale] =
      /inner=(-?\d+),(-?\d+),(\d+)x(\d+) .* scale=([\d.]+)/.exec(geometryLine).map(Number);
    return { flags, inner: { x, y, width, height }, scale };
  }

  // The probe's mapped top-level window, once there is exactly one.
  async window({ timeoutMs = 20000 } = {}) {
    this.windowId ??= await waitFor('the probe\'s window to be mapped', async () => {
      if (!this.proc.running) throw new GiveUp(`window_probe ended\n${this.proc.describe()}`);
      const ids = await x11.windowsTitled(TITLE, { visible: true });
      return ids.length === 1 ? ids[0] : null;
    }, { timeoutMs, intervalMs: 20 });
    return this.windowId;
  }

  stop() {
    return this.proc.stop();
  }
}
