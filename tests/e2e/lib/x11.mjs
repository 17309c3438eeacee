// Looking at and acting on X11 windows with the command-line tools: xdotool, xwininfo, xprop,
// wmctrl and ImageMagick's import.
import { spawn } from 'node:child_process';
import { check, run } from './process.mjs';

// ImageMagick by full path: `convert` on PATH may be something else.
const IMPORT = '/usr/bin/import';
const CONVERT = '/usr/bin/convert-im6.q16';

export const hex = (id) => `0x${Number(id).toString(16)}`;

// Parses xprop -notype output into name -> { value, lines }. A property that the window lacks
// is absent from the map.
export function parseXprop(text) {
  const props = new Map();
  let current = null;
  for (const line of text.split('\n')) {
    if (/^\s/.test(line)) {
      current?.lines.push(line.trim());
      continue;
    }
    const match = /^([A-Za-z_][A-Za-z0-9_]*)(?:\([^)]*\))?(?: = |:)(.*)$/.exec(line);
    if (!match) {
      current = null;
      continue;
    }
    const [, name, rest] = match;
    if (/^\s*(not found\.|no such atom)/.test(rest)) {
      current = null;
      continue;
    }
    current = { value: rest.trim(), lines: [] };
    props.set(name, current);
  }
  return props;
}

// Splits an xprop atom list or number list ("A, B" or "0x2, 0x0").
const list = (value) => (value ? value.split(',').map((s) => s.trim()).filter(Boolean) : []);
const unquote = (value) => (/^".*"$/.test(value) ? JSON.parse(value) : value);

// An RGB screenshot (3 bytes a pixel) with what the checks need.
export class Image {
  constructor(width, height, data) {
    this.width = width;
    this.height = height;
    this.data = data;
  }

  pixel(x, y) {
    const i = (y * this.width + x) * 3;
    return [this.data[i], this.data[i + 1], this.data[i + 2]];
  }

  crop({ x, y, width, height }) {
    const out = Buffer.alloc(width * height * 3);
    for (let row = 0; row < height; row++) {
      const from = ((y + row) * this.width + x) * 3;
      this.data.copy(out, row * width * 3, from, from + width * 3);
    }
    return new Image(width, height, out);
  }

  // Counts of each colour ("#rrggbb") in the image, or in rect of it.
  colours(rect = { x: 0, y: 0, width: this.width, height: this.height }) {
    const counts = new Map();
    for (let y = rect.y; y < rect.y + rect.height; y++) {
      for (let x = rect.x; x < rect.x + rect.width; x++) {
        const i = (y * this.width + x) * 3;
        const key = (this.data[i] << 16) | (this.data[i + 1] << 8) | this.data[i + 2];
        counts.set(key, (counts.get(key) ?? 0) + 1);
      }
    }
    return new Map([...counts].sort((a, b) => b[1] - a[1]).map(([k, n]) => [colourHex(k), n]));
  }

  // Writes the image as a PNG, for looking at a failure afterwards.
  async savePng(path) {
    await new Promise((resolve) => {
      const child = spawn(CONVERT, ['-size', `${this.width}x${this.height}`, '-depth', '8', 'rgb:-', path], {
        stdio: ['pipe', 'ignore', 'ignore'],
      });
      const timer = setTimeout(() => child.kill('SIGKILL'), 20000);
      child.on('exit', () => {
        clearTimeout(timer);
        resolve();
      });
      child.on('error', resolve);
      child.stdin.on('error', () => {});
      child.stdin.end(this.data);
    });
  }
}

export const colourHex = (rgb) =>
  `#${(Array.isArray(rgb) ? (rgb[0] << 16) | (rgb[1] << 8) | rgb[2] : rgb).toString(16).padStart(6, '0')}`;

// Tools bound to one display.
export class X11 {
  constructor(display) {
    this.display = display;
    this.env = { PATH: process.env.PATH, DISPLAY: display, LANG: 'C.UTF-8' };
  }

  tool(command, args, options = {}) {
    return check(command, args, { env: this.env, timeoutMs: 10000, ...options });
  }

  // Ids of the windows whose _NET_WM_PID is pid; only mapped ones when visible is set.
  async windowsOfPid(pid, { visible = false } = {}) {
    const args = ['search', ...(visible ? ['--onlyvisible'] : []), '--pid', String(pid)];
    const result = await run('xdotool', args, { env: this.env, timeoutMs: 5000 });
    return result.stdout.split('\n').filter(Boolean).map(Number);
  }

  // Ids of the windows titled exactly title. xdotool's own match ignores case and is a regular
  // expression, so it only narrows the search; the exact comparison is ours.
  async windowsTitled(title, { visible = false } = {}) {
    const escaped = title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    const args = ['search', ...(visible ? ['--onlyvisible'] : []), '--name', `^${escaped}$`];
    const result = await run('xdotool', args, { env: this.env, timeoutMs: 5000 });
    const ids = result.stdout.split('\n').filter(Boolean).map(Number);
    const exact = [];
    for (const id of ids) {
      if ((await this.title(id).catch(() => null)) === title) exact.push(id);
    }
    return exact;
  }

  async props(id, names) {
    return parseXprop(await this.tool('xprop', ['-id', hex(id), '-notype', ...names]));
  }

  async rootProps(names) {
    return parseXprop(await this.tool('xprop', ['-root', '-notype', ...names]));
  }

  // _NET_WM_NAME when set (UTF-8), WM_NAME otherwise.
  async title(id) {
    const props = await this.props(id, ['_NET_WM_NAME', 'WM_NAME']);
    const value = props.get('_NET_WM_NAME')?.value ?? props.get('WM_NAME')?.value;
    return value === undefined ? null : unquote(value);
  }

  // Position on the screen, size and map state of the window itself (the client, not its frame).
  async geometry(id) {
    const text = await this.tool('xwininfo', ['-id', hex(id)]);
    const field = (label) => {
      const match = new RegExp(`${label}:\\s*(.*)`).exec(text);
      return match ? match[1].trim() : null;
    };
    return {
      x: Number(field('Absolute upper-left X')),
      y: Number(field('Absolute upper-left Y')),
      width: Number(field('Width')),
      height: Number(field('Height')),
      mapState: field('Map State'),
    };
  }

  // The child of the root that holds the window: the window manager's frame around it, or the
  // window itself when nothing reparented it.
  async topLevelOf(id) {
    for (let current = Number(id), depth = 0; depth < 10; depth++) {
      const text = await this.tool('xwininfo', ['-children', '-id', hex(current)]);
      const root = Number(/Root window id: (0x[0-9a-f]+)/i.exec(text)[1]);
      const parent = Number(/Parent window id: (0x[0-9a-f]+)/i.exec(text)[1]);
      if (parent === root) return current;
      current = parent;
    }
    throw new Error(`no top-level window above ${hex(id)}`);
  }

  // The window properties the shape and state checks need, decoded.
  async describe(id) {
    const props = await this.props(id, [
      'WM_NAME', '_NET_WM_NAME', 'WM_CLASS', 'WM_NORMAL_HINTS', '_MOTIF_WM_HINTS',
      '_NET_FRAME_EXTENTS', '_NET_WM_STATE', 'WM_STATE', '_NET_WM_ALLOWED_ACTIONS',
      '_NET_WM_WINDOW_TYPE',
    ]);
    const hints = {};
    for (const line of props.get('WM_NORMAL_HINTS')?.lines ?? []) {
      const match = /(minimum|maximum) size: (\d+) by (\d+)/.exec(line);
      if (match) hints[match[1] === 'minimum' ? 'min' : 'max'] = { width: +match[2], height: +match[3] };
    }
    const motif = list(props.get('_MOTIF_WM_HINTS')?.value).map(Number);
    const wmState = /window state: (\w+)/.exec((props.get('WM_STATE')?.lines ?? []).join('\n'));
    const text = (name) => (props.has(name) ? unquote(props.get(name).value) : null);
    return {
      title: text('_NET_WM_NAME') ?? text('WM_NAME'),
      wmName: text('WM_NAME'),
      wmClass: props.get('WM_CLASS')?.value ?? null,
      minSize: hints.min ?? null,
      maxSize: hints.max ?? null,
      // _MOTIF_WM_HINTS is flags, functions, decorations, ...; bit 2 of flags says the
      // decorations field counts.
      motifDecorations: motif.length >= 3 && motif[0] & 2 ? motif[2] : null,
      frameExtents: props.has('_NET_FRAME_EXTENTS') ? list(props.get('_NET_FRAME_EXTENTS').value).map(Number) : null,
      netState: list(props.get('_NET_WM_STATE')?.value),
      wmState: wmState ? wmState[1] : null,
      allowedActions: list(props.get('_NET_WM_ALLOWED_ACTIONS')?.value),
      windowType: list(props.get('_NET_WM_WINDOW_TYPE')?.value),
    };
  }

  // "WxH" of the first image of the window's _NET_WM_ICON (only its first two numbers are read),
  // or null without an icon.
  async iconSize(id) {
    const text = await this.tool('xprop', [
      '-id', hex(id), '-len', '16', '-notype', '-f', '_NET_WM_ICON', '32c', ' = $0, $1', '_NET_WM_ICON',
    ]);
    const match = /_NET_WM_ICON = (\d+), (\d+)/.exec(text);
    return match ? `${match[1]}x${match[2]}` : null;
  }

  async activeWindow() {
    const value = (await this.rootProps(['_NET_ACTIVE_WINDOW'])).get('_NET_ACTIVE_WINDOW')?.value;
    const match = /0x[0-9a-f]+/i.exec(value ?? '');
    return match ? Number(match[0]) : null;
  }

  // A screenshot of the screen, or of rect of it.
  async screenshot(rect) {
    const args = ['-silent', '-window', 'root'];
    if (rect) args.push('-crop', `${rect.width}x${rect.height}+${rect.x}+${rect.y}`, '+repage');
    args.push('-depth', '8', 'rgb:-');
    const { stdout } = await run(IMPORT, args, { env: this.env, binary: true, timeoutMs: 10000 });
    const { width, height } = rect ?? (await this.screenSize());
    if (stdout.length !== width * height * 3) {
      throw new Error(`import gave ${stdout.length} bytes for ${width}x${height}`);
    }
    return new Image(width, height, stdout);
  }

  async screenSize() {
    if (!this.size) {
      const root = await this.tool('xwininfo', ['-root']);
      this.size = {
        width: Number(/Width:\s*(\d+)/.exec(root)[1]),
        height: Number(/Height:\s*(\d+)/.exec(root)[1]),
      };
    }
    return this.size;
  }

  // Asks the window manager to close the window, as its close button would: the client gets
  // WM_DELETE_WINDOW. (xdotool windowclose would destroy the window instead.)
  async close(id) {
    await this.tool('wmctrl', ['-i', '-c', hex(id)]);
  }

  // A pointer drag: press at from, move to to in steps, release. modifiers are xdotool key
  // names held during the drag (for example "alt").
  async drag(from, to, { button = 1, steps = 12, stepDelayMs = 25, modifiers = [] } = {}) {
    const args = ['mousemove', String(from.x), String(from.y), 'sleep', '0.1'];
    for (const key of modifiers) args.push('keydown', key);
    args.push('mousedown', String(button), 'sleep', '0.1');
    for (let i = 1; i <= steps; i++) {
      const x = Math.round(from.x + ((to.x - from.x) * i) / steps);
      const y = Math.round(from.y + ((to.y - from.y) * i) / steps);
      args.push('mousemove', String(x), String(y), 'sleep', String(stepDelayMs / 1000));
    }
    args.push('mouseup', String(button));
    for (const key of [...modifiers].reverse()) args.push('keyup', key);
    await this.tool('xdotool', args, { timeoutMs: 10000 + steps * stepDelayMs });
  }
}
