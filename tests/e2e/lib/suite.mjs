// The set-up most suites share: a display with a window manager, the TLS fixture, and the X11
// tools on that display, made before the suite's tests; after them every program the suite
// launched is stopped, then the fixture and the display. `take` gets them once they are up.
import { after, before } from 'node:test';
import { stopAll } from './app.mjs';
import { startDesktop } from './display.mjs';
import { startFixture } from './fixture.mjs';
import { X11 } from './x11.mjs';

export function desktopWithFixture(take) {
  let desktop;
  let fixture;
  before(async () => {
    desktop = await startDesktop();
    const x11 = new X11(desktop.display);
    fixture = await startFixture();
    take({ desktop, fixture, x11 });
  });
  after(async () => {
    await stopAll();
    await fixture?.stop();
    await desktop?.stop();
  });
}
