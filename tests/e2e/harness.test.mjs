// The ground the other end-to-end tests stand on. When one of these fails, the failures of the
// others say nothing about the program.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { get } from 'node:https';
import { readFileSync } from 'node:fs';
import { startDesktop } from './lib/display.mjs';
import { notInNamespace } from './lib/env.mjs';
import { SHELL_ORIGIN, WINDOWS_SHELL_ORIGIN, startFixture } from './lib/fixture.mjs';
import { check, withDeadline } from './lib/process.mjs';
import { ScreenGrabber } from './lib/xgrab.mjs';
import { X11 } from './lib/x11.mjs';

const SYSTEM_BUNDLE = '/etc/ssl/certs/ca-certificates.crt';

// A GET through the system's resolver and the system CA bundle, as the web engine does it.
function fetchWithSystemTrust(url) {
  const ca = readFileSync(SYSTEM_BUNDLE);
  return withDeadline(
    `GET ${url}`,
    new Promise((resolve, reject) => {
      get(url, { ca }, (res) => {
        let body = '';
        res.setEncoding('utf8');
        res.on('data', (chunk) => (body += chunk));
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body }));
      }).on('error', reject);
    }),
    10000,
  );
}

describe('the test harness', { skip: notInNamespace }, () => {
  let fixture;
  before(async () => {
    fixture = await startFixture();
  });
  after(() => fixture?.stop());

  test('serves both origins under their own names, trusted through the system CA bundle', async () => {
    const remote = await fetchWithSystemTrust(`${fixture.remoteOrigin}/`);
    assert.equal(remote.status, 200);
    assert.equal(remote.headers['content-security-policy'], `frame-ancestors ${SHELL_ORIGIN} ${WINDOWS_SHELL_ORIGIN}`);
    const foreign = await fetchWithSystemTrust(`${fixture.foreignOrigin}/__fixture/poster?command=%7B%7D`);
    assert.equal(foreign.status, 200);
    const bundle = readFileSync(SYSTEM_BUNDLE, 'utf8');
    assert.ok((bundle.match(/BEGIN CERTIFICATE/g) ?? []).length > 1, 'the system roots are still in the bundle');
    // The web engine resolves nothing from /etc/hosts while loopback is the only address.
    assert.match(await check('ip', ['-4', 'addr', 'show', 'dev', 'lo']), /inet 127\.0\.0\.2\//);
  });

  test('gives a display with a window manager, and screen captures that agree with ImageMagick', async () => {
    const desktop = await startDesktop();
    try {
      const x11 = new X11(desktop.display);
      assert.match(await check('wmctrl', ['-m'], { env: x11.env }), /Name: Openbox/i);
      // The root's stipple puts black and white pixels at fixed places, so a capture with its
      // rows or pixels out of place does not match. (Channel order shows in the window tests,
      // where #191920 would not be recognised otherwise.)
      const rect = { x: 101, y: 57, width: 64, height: 33 };
      const grabber = await ScreenGrabber.open(desktop.display);
      let ours;
      try {
        ours = (await grabber.grab(rect)).image();
      } finally {
        grabber.close();
      }
      const theirs = await x11.screenshot(rect);
      assert.ok(ours.data.equals(theirs.data), 'the same pixels');
      assert.ok(ours.colours().size >= 2, 'the stipple shows');
    } finally {
      await desktop.stop();
    }
  });
});
