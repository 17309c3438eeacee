// halvorine.exe end to end on the live engine: the loader page, the remote application in its
// frame over TLS at its real URL, and what the remote application's frame messages do.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { exitOf, waitFor } from '../../e2e/lib/process.mjs';
import { launchLoaded, liveDesktop, notLive, TITLE } from './lib/live.mjs';

describe('halvorine.exe on the live engine', { skip: notLive }, () => {
  let desktop;
  let fixture;
  let x11;
  liveDesktop((shared) => ({ desktop, fixture, x11 } = shared));

  test('frames the remote application, whose "close" ends the program with 0 and takes the window', async () => {
    const app = await launchLoaded(desktop.display, fixture);
    try {
      const id = await app.window();
      assert.equal((await x11.describe(id)).wmState, 'Normal');
      await fixture.post('close', { since: app.startedAt });
      const exit = await app.proc.waitExit(15000);
      assert.deepEqual(exitOf(exit), { code: 0, signal: null }, app.describe());
      assert.deepEqual(await x11.windowsTitled(TITLE), [], 'no window is left');
      const record = app.records();
      assert.ok(record.some((line) => line.startsWith('event WebMessageReceived') && line.includes('close_app')),
        'the bridge call came through the engine\'s message event');
      assert.ok(record.includes('call ICoreWebView2Controller::Close'), 'the engine let go of the window');
    } finally {
      await app.stop();
    }
  });

  test('"minimize" makes the window iconic; a stranger\'s "close" is ignored, the application\'s is not', async () => {
    const app = await launchLoaded(desktop.display, fixture);
    try {
      const id = await app.window();
      // A frame of another origin inside the remote application posts to the top window.
      await fixture.postFromForeign('close', { target: 'top', since: app.startedAt });
      await sleep(1500);
      assert.ok(app.proc.running, `a stranger's "close" ended the program\n${app.describe()}`);
      await fixture.post('minimize', { since: app.startedAt });
      await waitFor('the window to be iconic', async () => (await x11.describe(id)).wmState === 'Iconic',
        { timeoutMs: 10000, intervalMs: 50 });
      assert.ok(app.proc.running);
      await fixture.post('close', { since: app.startedAt });
      assert.deepEqual(exitOf(await app.proc.waitExit(15000)), { code: 0, signal: null }, app.describe());
    } finally {
      await app.stop();
    }
  });
});
