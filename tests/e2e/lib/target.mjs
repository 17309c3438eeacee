// The build a shared end-to-end test drives: the Linux binary (tests/e2e/run), or the Windows
// build's halvorine.exe under Wine on the live engine (tests/win32/live/run, which sets
// HALVORINE_E2E_TARGET=windows). Either way the test gets the same small interface:
//
//   await prepare()            once per file, before the first start (the Wine prefix)
//   const app = await start(display)
//   await app.window()         the program's one mapped top-level window
//   app.proc                   its process (running, waitExit, ...)
//   app.describe()             what went on, for a failure's message
//   app.frameFailures?.()      Windows only: the web error statuses of the frames' failed loads
//   await app.stop()
//   await stopAll()            in after(): every program left, and what serves them
import { launch, stopAll as stopAllLinux } from './app.mjs';

export const target = process.env.HALVORINE_E2E_TARGET === 'windows' ? 'windows' : 'linux';
export const windows = target === 'windows';

// Loaded only for its own target: the Windows side needs the live engine's set-up.
const live = windows ? await import('../../win32/live/lib/live.mjs') : null;

export async function prepare() {
  if (live) await live.winePrefix();
}

export async function start(display, options) {
  if (live) {
    const app = await new live.WindowsApp(display, options).start();
    // What the engine told the window of its frames' failed loads (the stand-in's record).
    app.frameFailures = () => app.records()
      .filter((line) => line.startsWith('event FrameNavigationCompleted') && line.includes(' success=false'))
      .map((line) => /status=(\S+)/.exec(line)?.[1]);
    return app;
  }
  const app = launch(display, options);
  app.describe = () => app.proc.describe();
  return app;
}

export function stopAll() {
  return live ? live.stopAll() : stopAllLinux();
}
