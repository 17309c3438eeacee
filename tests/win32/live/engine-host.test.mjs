// The engine host's side of navigations, driven over its own connection as the stand-in DLL
// drives it, without Wine: what it tells of a child frame's navigation and of Chromium's error
// page, and that a cancelled frame navigation sends nothing.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer as createHttpServer } from 'node:http';
import { connect } from 'node:net';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { GiveUp, Proc, waitFor } from '../../e2e/lib/process.mjs';
import { notLive } from './lib/live.mjs';

const here = dirname(fileURLToPath(import.meta.url));

// One connection to a host of its own, as the DLL has: every message it sends is kept; asks
// are answered by `answer(body)`.
class FakeDll {
  messages = [];

  constructor(answer) {
    this.answer = answer;
    this.host = new Proc('engine-host', process.execPath, [join(here, 'engine-host.mjs')]);
  }

  async open() {
    const address = await waitFor('the engine host to listen', () => {
      if (!this.host.running) throw new GiveUp(this.host.describe());
      return /listening 127\.0\.0\.1:(\d+)/.exec(this.host.stdout)?.[1];
    }, { timeoutMs: 20000, intervalMs: 20 });
    this.socket = connect(Number(address), '127.0.0.1');
    await new Promise((resolve, reject) => this.socket.once('connect', resolve).once('error', reject));
    let buffered = Buffer.alloc(0);
    this.socket.on('data', (chunk) => {
      buffered = Buffer.concat([buffered, chunk]);
      while (buffered.length >= 8) {
        const textSize = buffered.readUInt32LE(0);
        const binarySize = buffered.readUInt32LE(4);
        if (buffered.length < 8 + textSize + binarySize) break;
        const body = JSON.parse(buffered.toString('utf8', 8, 8 + textSize));
        buffered = buffered.subarray(8 + textSize + binarySize);
        if (body.op === 'frame') continue; // pictures
        this.messages.push(body);
        if (body.ask !== undefined) this.send({ op: 'answer', ask: body.ask, ...this.answer(body) });
      }
    });
    this.send({ op: 'hello', process: 1 });
    this.send({ op: 'open', view: 1, width: 400, height: 300 });
  }

  send(body) {
    const text = Buffer.from(JSON.stringify(body));
    const head = Buffer.alloc(8);
    head.writeUInt32LE(text.length, 0);
    this.socket.write(Buffer.concat([head, text]));
  }

  navigate(uri) {
    this.send({ op: 'navigate', view: 1, uri });
  }

  told(op, navigation) {
    return this.messages.filter((m) => m.op === op && (navigation === undefined || m.navigation === navigation));
  }

  async stop() {
    this.socket?.destroy();
    await this.host.stop();
  }
}

describe('the engine host\'s navigations', { skip: notLive }, () => {
  let server;
  let origin;
  let refused;
  const requested = [];
  before(async () => {
    // An address nothing listens on: listened on once, then closed.
    const closed = createHttpServer();
    await new Promise((resolve) => closed.listen(0, '127.0.0.1', resolve));
    refused = `http://127.0.0.1:${closed.address().port}/`;
    await new Promise((resolve) => closed.close(resolve));
    server = createHttpServer((request, response) => {
      requested.push(request.url);
      response.setHeader('content-type', 'text/html');
      if (request.url === '/refused-frame') response.end(`<iframe src="${refused}"></iframe>`);
      else if (request.url === '/cancelled-frame') response.end('<iframe src="/frame"></iframe>');
      else response.end('<p>frame</p>');
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    origin = `http://127.0.0.1:${server.address().port}`;
  });
  after(() => new Promise((resolve) => server?.close(resolve)));

  // The top-level navigation is the DLL's number 1; a frame's gets 100 and up.
  let nextFrameNavigation = 100;
  const answers = (frameAction) => (ask) => {
    if (ask.op !== 'paused') return {};
    if (ask.top_navigation) return { action: 'continue', navigation: 1 };
    if (ask.frame_navigation) return { action: frameAction, navigation: ask.navigation ?? nextFrameNavigation++ };
    return { action: 'continue', navigation: 0 };
  };

  test('a frame that cannot connect: FrameNavigationStarting asked, one failed completion, the page loads', async (t) => {
    const dll = new FakeDll(answers('continue'));
    t.after(() => dll.stop());
    await dll.open();
    dll.navigate(`${origin}/refused-frame`);
    await waitFor('the top-level load', () => dll.told('loaded', 1).length > 0, { timeoutMs: 20000 });
    await sleep(500);
    const asked = dll.messages.filter((m) => m.op === 'paused' && m.frame_navigation);
    assert.deepEqual(asked.map((m) => [m.uri, m.context]), [[refused, 'document']], 'the frame\'s document, asked once');
    assert.deepEqual(dll.told('frame-loaded').map(({ success, status }) => ({ success, status })),
      [{ success: false, status: 'cannot-connect' }], 'one completion, although Chromium loads its error page there');
    assert.deepEqual(dll.told('loaded', 1).map((m) => m.success), [true]);
  });

  test('a frame navigation the window cancels is never requested and has no completion from the host', async (t) => {
    const dll = new FakeDll(answers('fail'));
    t.after(() => dll.stop());
    await dll.open();
    requested.length = 0;
    dll.navigate(`${origin}/cancelled-frame`);
    await waitFor('the top-level load', () => dll.told('loaded', 1).length > 0, { timeoutMs: 20000 });
    await sleep(500);
    assert.ok(dll.messages.some((m) => m.op === 'paused' && m.frame_navigation), 'the frame navigation was asked about');
    assert.ok(requested.includes('/cancelled-frame'), requested.join(', '));
    assert.ok(!requested.includes('/frame'), 'the frame\'s request never left');
    assert.deepEqual(dll.told('frame-loaded'), [], 'the DLL tells the cancel itself');
  });

  test('a top-level navigation that cannot connect: the error page under the failed address, then the failure, once', async (t) => {
    const dll = new FakeDll(answers('continue'));
    t.after(() => dll.stop());
    await dll.open();
    dll.navigate(refused);
    await waitFor('the failure', () => dll.told('loaded', 1).length > 0, { timeoutMs: 20000 });
    await sleep(1000);
    const told = dll.messages.filter((m) => (m.op === 'document' || m.op === 'loaded') && m.navigation === 1)
      .map(({ op, uri, error_page: errorPage, success, status }) => (op === 'document' ? { op, uri, errorPage } : { op, success, status }));
    assert.deepEqual(told, [
      { op: 'document', uri: refused, errorPage: true },
      { op: 'loaded', success: false, status: 'cannot-connect' },
    ]);
  });
});
