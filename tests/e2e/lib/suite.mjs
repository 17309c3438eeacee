// The set-up most suites share: a display with a window manager, the TLS fixture, and the X11
// tools on that display, made before the suite's tests; after them every program the suite
// launched is stopped, then the fixture and the display. `take` gets them once they are up.
// Another build's tests name their own `stop` (every program they launched) and `prepare` (what
// they need made once, on the display, before the first test).
import { after, before } from 'node:test';
import { stopAll } from './app.mjs';
import { startDesktop } from './display.mjs';
import { startFixture } from './fixture.mjs';
import { X11 } from './x11.mjs';

export function desktopWithFixture(take, { stop = stopAll, prepare = async () => {} } = {}) {
  let desktop;
  let fixture;
  before(async () => {
    desktop = await startDesktop();
    const x11 = new X11(desktop.display);
    fixture = await startFixture();
    await prepare(desktop);
    take({ desktop, fixture, x11 });
  });
  after(async () => {
    await stop();
    await fixture?.stop();
    await desktop?.stop();
  });
}
