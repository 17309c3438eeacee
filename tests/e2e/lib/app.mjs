// Starting the binary under test on a test display, in a home directory of its own.
import { mkdirSync, mkdtempSync } from 'node:fs';
import { join } from 'node:path';
import { binary, workDir } from './env.mjs';
import { GiveUp, Proc, waitFor } from './process.mjs';
import { installUrlHandlers } from './urlhandler.mjs';
import { X11 } from './x11.mjs';

export const TITLE = 'Halvorine';
export const SIZE = { width: 1000, height: 600 };

const running = new Set();

// A private home (profile, caches, config) per start, so runs do not see each other, and
// nothing from this machine's user leaks in. extraEnv is for tests that need more (for
// example a fake URL handler in XDG_DATA_HOME).
export function environment(display, home, extraEnv) {
  const dirs = {
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_RUNTIME_DIR: join(home, 'runtime'),
  };
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  return {
    PATH: process.env.PATH,
    HOME: home,
    ...dirs,
    DISPLAY: display,
    LANG: 'C.UTF-8',
    ...(process.env.DBUS_SESSION_BUS_ADDRESS
      ? { DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS }
      : {}),
    ...extraEnv,
  };
}

export class App {
  // urlHandler: install a fake default handler for web, mail and phone URLs; openedUrls() then
  // lists the argv of each launch it got. schemeHandlers: further schemes, each with a fake
  // handler of its own; launches(scheme) lists what that one got, launches() the web one, each
  // launch as { argv, raw } (raw: the arguments' bytes). inHome: start the program with its
  // home as the working directory, so anything it or a child writes to a relative path lands
  // there.
  constructor(display, { args = [], env = {}, urlHandler = false, schemeHandlers = [], inHome = false } = {}) {
    this.x11 = new X11(display);
    this.home = mkdtempSync(join(workDir(), 'home-'));
    this.args = args;
    const readers = urlHandler || schemeHandlers.length > 0
      ? installUrlHandlers(this.home, { customSchemes: schemeHandlers })
      : {};
    this.launches = (handler = 'web') => readers[handler]?.() ?? [];
    this.openedUrls = () => this.launches().map((launch) => launch.argv);
    this.proc = new Proc('halvorine', binary, args, {
      env: environment(display, this.home, env),
      cwd: inHome ? this.home : undefined,
    });
    running.add(this);
    this.proc.exited.then(() => running.delete(this));
  }

  get pid() {
    return this.proc.pid;
  }

  // The id of the program's mapped top-level window, once there is exactly one.
  async window({ timeoutMs = 20000 } = {}) {
    if (this.windowId) return this.windowId;
    this.windowId = await waitFor(
      `a mapped window of ${binary}`,
      async () => {
        if (!this.proc.running) throw new GiveUp(`the program ended\n${this.proc.describe()}`);
        const ids = await this.x11.windowsOfPid(this.pid, { visible: true });
        return ids.length === 1 ? ids[0] : null;
      },
      { timeoutMs, intervalMs: 20 },
    );
    return this.windowId;
  }

  // Closes the window through the window manager and waits for the process to end.
  async closeThroughWindowManager({ timeoutMs = 10000 } = {}) {
    await this.x11.close(await this.window());
    return this.proc.waitExit(timeoutMs);
  }

  stop() {
    return this.proc.stop();
  }
}

export function launch(display, options) {
  return new App(display, options);
}

// Starts the program and waits until its window is mapped and the remote page in it has loaded
// and listens for the fixture's orders (post them with { since: app.proc.startedAt }).
export async function launchLoaded(display, fixture, options) {
  const app = launch(display, options);
  try {
    const since = app.proc.startedAt;
    await app.window();
    await fixture.waitForPageLoaded({ since });
    await fixture.waitForPage({ since });
  } catch (error) {
    await app.stop();
    throw new Error(`${error.message}\n${app.proc.describe()}`);
  }
  return app;
}

// Ends every instance a test left running.
export async function stopAll() {
  await Promise.all([...running].map((app) => app.stop()));
}
