// The window under Wayland, where Debian 12's desktop runs it: on a headless weston with GTK's
// Wayland backend and the remote application served at its real URL, the loader page frames the
// application, the screen shows it filling the window, and "close" posted by the application
// ends the program with status 0. A headless compositor has no seat, so nothing can be clicked or
// dragged there; the app id and the fixed size it asks for are tests/wayland/run's part.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { launch, stopAll } from './lib/app.mjs';
import { notInNamespace, workDir } from './lib/env.mjs';
import { REMOTE_COLOUR, startFixture } from './lib/fixture.mjs';
import { Proc, run, waitFor } from './lib/process.mjs';

const WESTON = '/usr/bin/weston';
const CONVERT = '/usr/bin/convert-im6.q16';
const missing = [WESTON, '/usr/bin/weston-screenshooter', CONVERT].find((tool) => !existsSync(tool));
const SOCKET = 'halvorine-e2e';

// The size of the area of the screen in `colour`, as "<width>x<height>".
async function areaOf(shot, colour) {
  const rgb = `rgb(${colour.join(',')})`;
  const { stdout } = await run(CONVERT, [shot, '-fuzz', '2%', '-fill', 'white', '+opaque', rgb,
    '-fill', 'black', '-opaque', rgb, '-trim', '-format', '%wx%h', 'info:']);
  return stdout.trim();
}

describe('under Wayland', { skip: notInNamespace || (missing && `${missing} is not installed`) }, () => {
  let fixture;
  let weston;
  let runtime;

  before(async () => {
    fixture = await startFixture();
    runtime = mkdtempSync(join(workDir(), 'wayland-'));
    chmodSync(runtime, 0o700);
    weston = new Proc('weston', WESTON, ['--backend=headless-backend.so', '--use-pixman', `--socket=${SOCKET}`,
      '--width=1600', '--height=1000', '--debug', '--idle-time=0'], {
      env: { PATH: process.env.PATH, XDG_RUNTIME_DIR: runtime },
    });
    await waitFor('weston\'s socket', () => existsSync(join(runtime, SOCKET)), { timeoutMs: 10000 });
  });

  after(async () => {
    await stopAll();
    await weston?.stop();
    await fixture?.stop();
  });

  test('the remote application fills the window, and its "close" ends the program with status 0', async (t) => {
    const wayland = { WAYLAND_DISPLAY: SOCKET, XDG_RUNTIME_DIR: runtime, GDK_BACKEND: 'wayland', DISPLAY: '' };
    const app = launch('', { env: wayland });
    t.after(() => app.stop());
    const since = app.proc.startedAt;
    await fixture.waitForPageLoaded({ since, timeoutMs: 30000 });
    await fixture.waitForPage({ since, timeoutMs: 30000 });

    // The frame fades in once loaded: the screen shows the application's colour over the whole
    // 1000 x 600 window, and nothing of it beyond.
    const shots = mkdtempSync(join(workDir(), 'wayland-shots-'));
    const area = await waitFor('the remote application on the screen', async () => {
      for (const name of readdirSync(shots)) rmSync(join(shots, name));
      await run('/usr/bin/weston-screenshooter', [], {
        env: { PATH: process.env.PATH, WAYLAND_DISPLAY: SOCKET, XDG_RUNTIME_DIR: runtime },
        cwd: shots,
        timeoutMs: 20000,
      });
      const shot = readdirSync(shots).find((name) => name.endsWith('.png'));
      const found = shot ? await areaOf(join(shots, shot), REMOTE_COLOUR) : '';
      return found === '1000x600' ? found : null;
    }, { timeoutMs: 20000, intervalMs: 500 }).catch((error) => error.message);
    assert.equal(area, '1000x600', `the application's colour covers the window\n${app.proc.describe()}`);

    // The page's acknowledgement may be lost with the window, so it is not waited for.
    fixture.post('close', { since, timeoutMs: 5000 }).catch(() => {});
    const exit = await app.proc.waitExit(10000);
    assert.ok(exit, `still running 10 s after "close"\n${app.proc.describe()}`);
    assert.deepEqual({ code: exit.code, signal: exit.signal }, { code: 0, signal: null }, app.proc.describe());
  });
});
