// The engine's renderer killed under halvorine.exe on the live engine: the window loads the
// remote application again (ProcessFailed, then the first page anew), and "close" from it still
// ends the program with 0.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { startDesktop } from '../../e2e/lib/display.mjs';
import { startFixture } from '../../e2e/lib/fixture.mjs';
import { waitFor } from '../../e2e/lib/process.mjs';
import { X11 } from '../../e2e/lib/x11.mjs';
import { TITLE, launchLoaded, notLive, stopAll, winePrefix } from './lib/live.mjs';

const exitOf = (exit) => exit && { code: exit.code, signal: exit.signal };

const commandLine = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
  } catch {
    return [];
  }
};
// Chromium's renderers (the page and the frames in it share one), by the command line they
// rewrite into one string. Chromium's zygote lets its
// renderers go, so they are not the engine host's descendants; the namespace holds one test's
// Chromium at a time.
const renderers = () =>
  readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number)
    .filter((pid) => commandLine(pid).join(' ').includes('--type=renderer'));

describe('the live engine\'s renderer killed', { skip: notLive }, () => {
  let desktop;
  let fixture;
  let x11;
  before(async () => {
    desktop = await startDesktop();
    x11 = new X11(desktop.display);
    fixture = await startFixture();
    await winePrefix();
  });
  after(async () => {
    await stopAll();
    await fixture?.stop();
    await desktop?.stop();
  });

  test('the remote application comes back, and its "close" ends the program with 0', async () => {
    const app = await launchLoaded(desktop.display, fixture);
    try {
      const victims = renderers();
      assert.ok(victims.length > 0, 'the engine has renderers');
      const killedAt = performance.now();
      for (const pid of victims) process.kill(pid, 'SIGKILL');
      await fixture.waitForPageLoaded({ since: killedAt, timeoutMs: 20000 });
      await fixture.waitForPage({ since: killedAt, timeoutMs: 20000 });
      const record = app.records();
      assert.ok(record.some((line) => line.startsWith('event ProcessFailed kind=render-process-exited')),
        'the engine reported the renderer gone');
      await fixture.post('close', { since: killedAt });
      const exit = await app.proc.waitExit(15000);
      assert.deepEqual(exitOf(exit), { code: 0, signal: null }, app.describe());
      assert.deepEqual(await x11.windowsTitled(TITLE), [], 'no window is left');
    } finally {
      await app.stop();
    }
  });
});
