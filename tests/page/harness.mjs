// Shared set-up for the page tests: one Chromium per test file, and a fresh browser context
// per session in which every request is answered by a route handler, so that the loader page
// and its fixtures can live under origins of our choosing without any network.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { chromium } from 'playwright-core';

// The shell serves its pages under app://localhost; any origin other than the remote one
// plays that part here.
export const LOCAL = 'https://app.test';
export const REMOTE = 'https://remote.test';
// Same host as the remote application, other port: a different origin all the same.
export const NEAR = 'https://remote.test:8443';
export const FOREIGN = 'https://foreign.test';

const PLACEHOLDER = '@HALVORINE_REMOTE_ORIGIN@';
const repoFile = (path) => new URL(`../../${path}`, import.meta.url);
export const bridgeBytes = readFileSync(repoFile('shell/bridge.js'));
// The build substitutes the remote origin; the tests put their fixture origin in its place.
export const bridgeScript = bridgeBytes.toString('utf8').replaceAll(PLACEHOLDER, REMOTE);
const loaderPage = readFileSync(repoFile('src/index.html'), 'utf8').replaceAll(PLACEHOLDER, REMOTE);

const LAUNCH_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

export function launch() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: LAUNCH_ARGS });
}

const html = (title, body = '') =>
  `<!DOCTYPE html><html><head><meta charset="UTF-8"><title>${title}</title></head>` +
  `<body>${body}</body></html>`;

// A page without a drag region or listeners of its own, for the bridge script alone. Its
// remote frame sits low so that the top of the window belongs to the document itself.
const hostPage = html('Host',
  '<style>body { margin: 0; height: 100vh; }</style>' +
  `<iframe src="${REMOTE}" style="position: absolute; top: 300px; width: 400px; height: 200px"></iframe>`);

// The remote application can hold frames of other origins that try to pass as it.
const remotePage = (nested) => html('Remote application',
  nested ? `<iframe src="${NEAR}/"></iframe><iframe src="${FOREIGN}/"></iframe>` : '');

const FIXED = new Map([
  [`${LOCAL}/`, loaderPage],
  [`${LOCAL}/?engine-stopped`, loaderPage],
  [`${LOCAL}/host`, hostPage],
  [`${NEAR}/`, html('Near miss')],
  [`${FOREIGN}/`, html('Foreign')],
  [`${FOREIGN}/navigated`, html('Foreign, navigated to')],
]);

// Runs in every frame before its own script. Only the top document gets the stub bridge,
// as in the shell; every frame counts the messages it receives, so that a test can tell
// when a message has been handled by all listeners.
function instrument({ withBridge }) {
  if (window !== window.top) return;
  window.__seen = 0;
  window.addEventListener('message', () => { window.__seen += 1; });
  if (!withBridge) return;
  window.__calls = [];
  window.bridge = {
    invoke(command, args) {
      window.__calls.push(args === undefined ? [command] : [command, args]);
      // Like the native side, refuse an open_url without a string url. A page that lets the
      // refusal surface as an unhandled rejection then fails the page-error check.
      if (command === 'open_url' && typeof (args && args.url) !== 'string') {
        return Promise.reject('Missing url');
      }
      return Promise.resolve(null);
    },
  };
}

export async function until(condition, what, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (await condition()) return;
    if (Date.now() > deadline) assert.fail(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

class Session {
  requests = [];
  errors = [];
  #heldRemote = [];

  constructor(options) {
    this.options = options;
  }

  async open(browser) {
    const { withBridge = true, holdRemote = false, nested = false, fakeClock = false } = this.options;
    this.context = await browser.newContext({ viewport: { width: 1000, height: 600 } });
    await this.context.route('**/*', (route) => {
      const url = route.request().url();
      this.requests.push(url);
      if (url === `${REMOTE}/`) {
        const answer = () => route.fulfill({ contentType: 'text/html', body: remotePage(nested) });
        if (holdRemote) this.#heldRemote.push(answer);
        else return answer();
        return undefined;
      }
      if (FIXED.has(url)) return route.fulfill({ contentType: 'text/html', body: FIXED.get(url) });
      return route.abort();
    });
    await this.context.addInitScript(instrument, { withBridge });
    if (this.options.bridgeAtStart) {
      // As in the shell, where the script can run when the document has just been committed,
      // before the loader page's own script.
      await this.context.addInitScript(
        `if (window === window.top) (0, eval)(${JSON.stringify(bridgeScript)});`);
    }
    if (fakeClock) {
      // Paused, so that nothing fires until a test moves the clock on.
      await this.context.clock.install({ time: 0 });
      await this.context.clock.pauseAt(1000);
    }
    this.page = await this.context.newPage();
    this.page.on('pageerror', (error) => this.errors.push(error.message));
    return this;
  }

  // Opens a local page without waiting for its frames, whose loads the tests control.
  goto(path) {
    return this.page.goto(`${LOCAL}${path}`, { waitUntil: 'domcontentloaded' });
  }

  // Answers the remote requests held so far; those the page has since abandoned fail.
  releaseRemote() {
    const held = this.#heldRemote.splice(0);
    return Promise.all(held.map((answer) => answer().catch(() => {})));
  }

  remoteRequests() {
    return this.requests.filter((url) => url === `${REMOTE}/`).length;
  }

  // What the desktop shell does when a frame's document could not be loaded at all.
  reportFrameFailed(url) {
    return this.page.evaluate((detail) =>
      document.dispatchEvent(new CustomEvent('platform-frame-load-failed', { detail })), url);
  }

  tick(ms) {
    return this.page.clock.runFor(ms);
  }

  // Evaluates the bridge script the way the shell does: as one script text in the top
  // document, whose completion value comes back.
  async evaluateBridgeScript() {
    const cdp = await this.context.newCDPSession(this.page);
    const outcome = await cdp.send('Runtime.evaluate', { expression: bridgeScript, returnByValue: true });
    await cdp.detach();
    return outcome;
  }

  async frame(url) {
    let found;
    await until(() => (found = this.page.frames().find((f) => f.url() === url)), `a frame at ${url}`);
    await found.waitForLoadState('load');
    return found;
  }

  // Leaves the loader page revealed, with its overlay removed.
  async loadAndSettle() {
    await this.frame(`${REMOTE}/`);
    await this.page.locator('#loader').waitFor({ state: 'detached' });
  }

  // Returns and forgets the invocations that the stub bridge has recorded.
  takeCalls() {
    return this.page.evaluate(() => window.__calls.splice(0));
  }

  // Posts data from a frame to its parent or top window and waits until every message
  // listener of the top document has run for it.
  async post(frame, data, target = 'parent') {
    const seen = await this.page.evaluate(() => window.__seen);
    await frame.evaluate(([d, t]) => window[t].postMessage(d, '*'), [data, target]);
    await this.page.evaluate((count) => new Promise((resolve) => {
      if (window.__seen >= count) return resolve();
      // Added last, so it runs after the page's own listeners.
      window.addEventListener('message', function handled() {
        if (window.__seen < count) return;
        window.removeEventListener('message', handled);
        resolve();
      });
    }), seen + 1);
  }

  async mousedown(x, y, button = 'left') {
    await this.page.mouse.move(x, y);
    await this.page.mouse.down({ button });
    await this.page.mouse.up({ button });
  }

  strays() {
    return this.requests.filter((url) => url !== `${REMOTE}/` && !FIXED.has(url));
  }
}

// Runs body against a fresh session; afterwards the page must have thrown nothing and
// requested nothing but the known pages.
export async function withSession(browser, options, body) {
  const session = await new Session(options).open(browser);
  try {
    await body(session);
    assert.deepEqual(session.errors, [], 'page errors');
    assert.deepEqual(session.strays(), [], 'requests for anything but the known pages');
  } finally {
    await session.context.close();
  }
}
