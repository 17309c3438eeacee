// Screen capture over one X connection of our own, for filming a window's first frames.
//
// ImageMagick's import costs a process start and a whole-screen copy per picture, a few frames
// a second on a busy machine. A GetImage request on a connection kept open takes milliseconds,
// so short flashes are caught too. The same connection watches top-level windows being mapped:
// the server sends events and replies in the order it acts, so for every picture we know
// exactly which windows were already on screen when it was taken.
//
// Only what that needs is spoken here: connection setup (test displays need no authorisation),
// ChangeWindowAttributes for the root's event mask, GetImage, and MapNotify events.
import { connect } from 'node:net';
import { Image } from './x11.mjs';
import { withDeadline } from './process.mjs';

const CHANGE_WINDOW_ATTRIBUTES = 2;
const GET_IMAGE = 73;
const Z_PIXMAP = 2;
const CW_EVENT_MASK = 1 << 11;
const SUBSTRUCTURE_NOTIFY_MASK = 1 << 19;
const MAP_NOTIFY = 19;

export class ScreenGrabber {
  static async open(display, { timeoutMs = 5000 } = {}) {
    const number = /^:(\d+)/.exec(display)?.[1];
    if (number === undefined) throw new Error(`cannot grab from display ${display}`);
    const grabber = new ScreenGrabber(connect(`/tmp/.X11-unix/X${number}`));
    try {
      await withDeadline(`the X server of ${display} to accept a connection`, grabber.setup(), timeoutMs);
    } catch (error) {
      grabber.close();
      throw error;
    }
    return grabber;
  }

  constructor(socket) {
    this.socket = socket;
    // Arrived bytes, kept as chunks: joining a large reply chunk by chunk would copy it over
    // and over.
    this.chunks = [];
    this.length = 0;
    this.waiting = null; // { resolve, reject } of the one request in flight
    this.setupWaiting = null;
    this.maps = []; // { window, at } of every window mapped on the root, in order
    socket.on('data', (chunk) => {
      this.chunks.push(chunk);
      this.length += chunk.length;
      this.feed();
    });
    socket.on('error', (error) => this.fail(error));
    socket.on('close', () => this.fail(new Error('X connection closed')));
  }

  fail(error) {
    for (const waiting of [this.waiting, this.setupWaiting]) waiting?.reject(error);
    this.waiting = this.setupWaiting = null;
  }

  // The first size bytes that have arrived, as one buffer.
  peek(size) {
    if (this.chunks[0].length < size) {
      const all = Buffer.concat(this.chunks, this.length);
      this.chunks = [all];
    }
    return this.chunks[0].subarray(0, size);
  }

  take(size) {
    const message = this.peek(size);
    const rest = this.chunks[0].subarray(size);
    this.chunks = rest.length ? [rest, ...this.chunks.slice(1)] : this.chunks.slice(1);
    this.length -= size;
    return message;
  }

  feed() {
    if (this.setupWaiting) {
      if (this.length < 8) return;
      const size = 8 + 4 * this.peek(8).readUInt16LE(6);
      if (this.length < size) return;
      const waiting = this.setupWaiting;
      this.setupWaiting = null;
      waiting.resolve(this.take(size));
    }
    // After setup every message is 32 bytes, a reply's data following it.
    while (this.length >= 32) {
      const head = this.peek(32);
      const code = head[0] & 0x7f;
      const size = code === 1 ? 32 + 4 * head.readUInt32LE(4) : 32;
      if (this.length < size) return;
      const message = this.take(size);
      if (code === 0 || code === 1) {
        const waiting = this.waiting;
        this.waiting = null;
        // Counted here, not where the reply is awaited: by then later events may have been read.
        waiting?.resolve({ message, mapsSeen: this.maps.length });
      } else if (code === MAP_NOTIFY) {
        this.maps.push({ window: message.readUInt32LE(8), at: performance.now() });
      }
    }
  }

  async setup() {
    const request = Buffer.alloc(12);
    request.write('l', 0, 'latin1'); // little-endian requests and replies
    request.writeUInt16LE(11, 2);
    const replied = new Promise((resolve, reject) => (this.setupWaiting = { resolve, reject }));
    this.socket.write(request);
    const reply = await replied;
    if (reply[0] !== 1) {
      const reason = reply.subarray(8, 8 + reply[1]).toString('latin1');
      throw new Error(`X server refused the connection: ${reason}`);
    }
    const vendorLength = reply.readUInt16LE(24);
    const formatCount = reply[29];
    const lsbFirst = reply[30] === 0;
    let at = 40 + Math.ceil(vendorLength / 4) * 4;
    const bitsPerPixel = new Map();
    for (let i = 0; i < formatCount; i++, at += 8) bitsPerPixel.set(reply[at], reply[at + 1]);
    this.root = reply.readUInt32LE(at);
    this.width = reply.readUInt16LE(at + 20);
    this.height = reply.readUInt16LE(at + 22);
    const depth = reply[at + 38];
    if (depth !== 24 || bitsPerPixel.get(depth) !== 32 || !lsbFirst) {
      throw new Error(`unexpected screen format: depth ${depth}, ${bitsPerPixel.get(depth)} bits a pixel`);
    }
    this.feed();
  }

  // From now on, windows mapped as children of the root are recorded in maps.
  watchMaps() {
    const request = Buffer.alloc(16);
    request[0] = CHANGE_WINDOW_ATTRIBUTES;
    request.writeUInt16LE(4, 2);
    request.writeUInt32LE(this.root, 4);
    request.writeUInt32LE(CW_EVENT_MASK, 8);
    request.writeUInt32LE(SUBSTRUCTURE_NOTIFY_MASK, 12);
    this.socket.write(request);
  }

  // The pixels of rect of the screen (the whole screen without it), with mapsSeen: how many
  // entries of maps had happened when the server took them.
  async grab(rect = { x: 0, y: 0, width: this.width, height: this.height }) {
    if (this.waiting) throw new Error('one grab at a time');
    const request = Buffer.alloc(20);
    request[0] = GET_IMAGE;
    request[1] = Z_PIXMAP;
    request.writeUInt16LE(5, 2);
    request.writeUInt32LE(this.root, 4);
    request.writeInt16LE(rect.x, 8);
    request.writeInt16LE(rect.y, 10);
    request.writeUInt16LE(rect.width, 12);
    request.writeUInt16LE(rect.height, 14);
    request.writeUInt32LE(0xffffffff, 16);
    const replied = new Promise((resolve, reject) => (this.waiting = { resolve, reject }));
    this.socket.write(request);
    const { message: reply, mapsSeen } = await replied;
    if (reply[0] !== 1) throw new Error(`GetImage failed with X error ${reply[1]}`);
    return new Grab(rect, reply.subarray(32), mapsSeen);
  }

  close() {
    this.socket.destroy();
  }
}

// Pixels as the server sends them (blue, green, red, unused), turned into an Image only for the
// part that is looked at: converting whole screens while filming would slow the filming down.
export class Grab {
  constructor(rect, pixels, mapsSeen) {
    this.rect = rect;
    this.pixels = pixels;
    this.mapsSeen = mapsSeen;
  }

  // An RGB image of part (in screen coordinates, within this grab), or of all of it.
  image(part = this.rect) {
    const { x: left, y: top, width } = this.rect;
    const out = Buffer.alloc(part.width * part.height * 3);
    for (let row = 0, o = 0; row < part.height; row++) {
      let i = ((part.y - top + row) * width + (part.x - left)) * 4;
      for (let col = 0; col < part.width; col++, i += 4, o += 3) {
        out[o] = this.pixels[i + 2];
        out[o + 1] = this.pixels[i + 1];
        out[o + 2] = this.pixels[i];
      }
    }
    return new Image(part.width, part.height, out);
  }
}
