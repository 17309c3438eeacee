// A private X display with a window manager, started fresh for a test file.
import { mkdirSync, mkdtempSync } from 'node:fs';
import { join } from 'node:path';
import { GiveUp, Proc, run, waitFor, withDeadline } from './process.mjs';
import { workDir } from './env.mjs';

export const SCREEN = { width: 1920, height: 1080 };

// Starts Xvfb on a display number it picks itself (other displays may exist on this machine).
// The screen is large because openbox resists moving windows near its edges, and -retro gives
// the root window a stipple pattern, so an area that no window paints is recognisable.
export async function startXvfb() {
  const proc = new Proc(
    'Xvfb',
    'Xvfb',
    ['-displayfd', '3', '-screen', '0', `${SCREEN.width}x${SCREEN.height}x24`, '-retro',
      '-nolisten', 'tcp', '-noreset'],
    { extraFds: 1 },
  );
  const number = await withDeadline(
    'Xvfb to report its display number',
    new Promise((resolve, reject) => {
      let text = '';
      proc.child.stdio[3].setEncoding('utf8');
      proc.child.stdio[3].on('data', (chunk) => {
        text += chunk;
        if (text.includes('\n')) resolve(text.trim());
      });
      proc.exited.then(() => reject(new Error(`Xvfb ended early\n${proc.describe()}`)));
    }),
    15000,
  ).catch(async (error) => {
    await proc.stop();
    throw error;
  });
  return { display: `:${number}`, proc };
}

// Starts openbox on display and waits until it manages the screen.
export async function startOpenbox(display) {
  const home = mkdtempSync(join(workDir(), 'openbox-'));
  mkdirSync(join(home, '.config'), { recursive: true });
  const env = {
    PATH: process.env.PATH,
    HOME: home,
    XDG_CONFIG_HOME: join(home, '.config'),
    DISPLAY: display,
    LANG: 'C.UTF-8',
  };
  const proc = new Proc('openbox', 'openbox', ['--sm-disable'], { env });
  try {
    await waitFor(
      'openbox to manage the screen',
      async () => {
        if (!proc.running) throw new GiveUp(`openbox ended\n${proc.describe()}`);
        const result = await run('wmctrl', ['-m'], { env: { ...env }, timeoutMs: 3000 });
        return result.code === 0 && /openbox/i.test(result.stdout);
      },
      { timeoutMs: 15000, intervalMs: 50 },
    );
  } catch (error) {
    await proc.stop();
    throw error;
  }
  return proc;
}

// Xvfb plus openbox; stop() ends both, window manager first.
export async function startDesktop() {
  const xvfb = await startXvfb();
  let wm;
  try {
    wm = await startOpenbox(xvfb.display);
  } catch (error) {
    await xvfb.proc.stop();
    throw error;
  }
  return {
    display: xvfb.display,
    xvfb: xvfb.proc,
    wm,
    async stop() {
      await wm.stop();
      await xvfb.proc.stop();
    },
  };
}
