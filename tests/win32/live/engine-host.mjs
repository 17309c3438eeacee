#!/usr/bin/env node
// The engine host of the stand-in's live mode (README.md): a small program on the Linux side
// that does, in Debian's Chromium (headless, over the DevTools protocol on a pipe), the browser's
// part of what halvorine.exe asks of its WebView2 engine under Wine. The stand-in DLL in that
// process connects over loopback, hands over every call that needs a browser and raises the
// events this host reports, with the semantics the WebView2 reference gives them.
//
//   node engine-host.mjs [--chromium PATH] [--trust-spki BASE64[,BASE64...]] [--downloads DIR]
//
// prints "listening 127.0.0.1:<port>" once it accepts the DLL, and ends on SIGTERM or SIGINT.
// --trust-spki makes Chromium trust certificates of exactly those public keys (the fixture's),
// as the Linux tests trust theirs through a test CA: certificate checks stay on for the rest.
// --downloads is the folder a download the window lets go is saved to (none by default).
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { existsSync, mkdirSync, mkdtempSync, renameSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';
import { randomBytes } from 'node:crypto';

const log = (...words) => process.stderr.write(`engine-host: ${words.join(' ')}\n`);

// ---- Chromium over the DevTools protocol --------------------------------------------------------

class Browser {
  constructor(executable, trustedKeys) {
    this.profile = mkdtempSync(join(tmpdir(), 'halvorine-live-chromium-'));
    const args = [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--no-default-browser-check', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--disable-default-apps', '--disable-extensions', '--mute-audio',
      '--hide-scrollbars', '--password-store=basic', '--disable-dev-shm-usage',
      // The window asks about every popup itself (NewWindowRequested); the browser's own blocker
      // would keep some from it.
      '--disable-popup-blocking',
      '--disable-renderer-backgrounding', '--disable-background-timer-throttling',
      '--disable-backgrounding-occluded-windows',
      // One renderer for the page and its frames, so one session sees all of them. The real
      // engine's process model is not something this host can show anyway.
      '--disable-site-isolation-trials',
      '--disable-features=site-per-process,IsolateOrigins,HttpsUpgrades,' +
        'LocalNetworkAccessChecks,BlockInsecurePrivateNetworkRequests,' +
        'PrivateNetworkAccessSendPreflights,Translate,MediaRouter,OptimizationHints',
      `--user-data-dir=${this.profile}`,
      '--remote-debugging-pipe',
    ];
    // Honoured only with --user-data-dir: trusts these keys, nothing else changes.
    if (trustedKeys.length) args.push(`--ignore-certificate-errors-spki-list=${trustedKeys.join(',')}`);
    this.child = spawn(executable, args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    this.child.stderr.on('data', () => {});
    this.out = this.child.stdio[3];
    this.nextId = 1;
    this.calls = new Map();
    this.sessions = new Map(); // sessionId -> (method, params) => void
    this.onEvent = () => {};
    let buffered = '';
    this.child.stdio[4].setEncoding('utf8');
    this.child.stdio[4].on('data', (chunk) => {
      buffered += chunk;
      let end;
      while ((end = buffered.indexOf('\0')) >= 0) {
        const text = buffered.slice(0, end);
        buffered = buffered.slice(end + 1);
        this.dispatch(JSON.parse(text));
      }
    });
    this.exited = new Promise((resolve) => this.child.on('exit', (code, signal) => resolve({ code, signal })));
  }

  dispatch(message) {
    if (message.id !== undefined) {
      const call = this.calls.get(message.id);
      this.calls.delete(message.id);
      if (!call) return;
      if (message.error) call.reject(new Error(`${call.method}: ${message.error.message}`));
      else call.resolve(message.result);
      return;
    }
    if (message.sessionId) this.sessions.get(message.sessionId)?.(message.method, message.params);
    else this.onEvent(message.method, message.params);
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params, ...(sessionId ? { sessionId } : {}) };
    return new Promise((resolve, reject) => {
      this.calls.set(id, { resolve, reject, method });
      this.out.write(`${JSON.stringify(message)}\0`);
    });
  }

  async close() {
    this.send('Browser.close').catch(() => {});
    const ended = await Promise.race([this.exited.then(() => true), sleep(3000).then(() => false)]);
    if (!ended) this.child.kill('SIGKILL');
    await this.exited;
    rmSync(this.profile, { recursive: true, force: true });
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// ---- Screencast frames: PNG to BGRA ---------------------------------------------------------

// Chromium's screencast PNGs: 8-bit RGB or RGBA, not interlaced.
export function decodePng(png) {
  let at = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const [depth, colour, , , interlace] = body.subarray(8, 13);
      if (depth !== 8 || interlace !== 0 || (colour !== 2 && colour !== 6)) {
        throw new Error(`unexpected PNG: depth ${depth}, colour ${colour}, interlace ${interlace}`);
      }
      channels = colour === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      data.push(body);
    } else if (type === 'IEND') {
      break;
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 4);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i++) {
      const left = i >= channels ? line[i - channels] : 0;
      const up = previous[i];
      const upLeft = i >= channels ? previous[i - channels] : 0;
      let add = 0;
      if (filter === 1) add = left;
      else if (filter === 2) add = up;
      else if (filter === 3) add = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - upLeft);
        add = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      line[i] = (line[i] + add) & 0xff;
    }
    for (let x = 0; x < width; x++) {
      const s = x * channels;
      const d = (y * width + x) * 4;
      out[d] = line[s + 2];
      out[d + 1] = line[s + 1];
      out[d + 2] = line[s];
      out[d + 3] = 255;
    }
    previous = line;
  }
  return { width, height, pixels: out };
}

// ---- Chromium's network errors as WebView2's web error statuses ----------------------------

// The reference names the statuses, not the errors behind them: this is our reading.
const WEB_ERRORS = [
  [/ERR_NAME_NOT_RESOLVED|ERR_NAME_RESOLUTION_FAILED/, 'host-name-not-resolved'],
  [/ERR_CONNECTION_REFUSED|ERR_CONNECTION_FAILED/, 'cannot-connect'],
  [/ERR_CONNECTION_RESET/, 'connection-reset'],
  [/ERR_CONNECTION_CLOSED|ERR_CONNECTION_ABORTED|ERR_EMPTY_RESPONSE/, 'connection-aborted'],
  [/ERR_TIMED_OUT|ERR_CONNECTION_TIMED_OUT/, 'timeout'],
  [/ERR_INTERNET_DISCONNECTED|ERR_NETWORK_CHANGED/, 'disconnected'],
  [/ERR_ADDRESS_UNREACHABLE/, 'server-unreachable'],
  [/ERR_ABORTED/, 'operation-canceled'],
  [/ERR_CERT_COMMON_NAME_INVALID/, 'certificate-common-name-is-incorrect'],
  [/ERR_CERT_DATE_INVALID/, 'certificate-expired'],
  [/ERR_CERT_REVOKED/, 'certificate-revoked'],
  [/ERR_CERT_|ERR_SSL_/, 'certificate-is-invalid'],
  [/ERR_TOO_MANY_REDIRECTS|ERR_UNSAFE_REDIRECT/, 'redirect-failed'],
  [/ERR_INVALID_RESPONSE|ERR_INVALID_HTTP_RESPONSE/, 'error-http-invalid-server-response'],
];
export const webErrorStatus = (errorText) =>
  WEB_ERRORS.find(([pattern]) => pattern.test(errorText))?.[1] ?? 'unexpected-error';

const CONTEXTS = {
  Document: 'document', Stylesheet: 'stylesheet', Image: 'image', Media: 'media', Font: 'font',
  Script: 'script', XHR: 'xml-http-request', Fetch: 'fetch', TextTrack: 'text-track',
  EventSource: 'event-source', WebSocket: 'websocket', Manifest: 'manifest',
  SignedExchange: 'signed-exchange', Ping: 'ping', CSPViolationReport: 'csp-violation-report',
};

const originOf = (url) => {
  try {
    return new URL(url).origin;
  } catch {
    return 'null';
  }
};

// ---- One web view's page ------------------------------------------------------------------

// Ids the page's own navigations get; the DLL numbers the host program's.
let lastUnaskedNavigation = 1_000_000_000;

class Page {
  constructor(host, view, { width, height }) {
    this.host = host;
    this.browser = host.browser;
    this.view = view;
    this.size = { width, height };
    this.background = { r: 255, g: 255, b: 255, a: 1 };
    this.navigations = new Map(); // Chromium's loader id -> navigation id
    this.statuses = new Map(); // loader id -> HTTP status of its document
    this.cancelled = new Set(); // loader ids the window cancelled: their end is already told
    this.frameNavigations = new Map(); // loader id of a child frame's document -> navigation id
    this.heldFailures = new Map(); // loader id -> the top-level failure waiting for its error page
    this.frames = new Map(); // frame id -> URL of its document
    this.contexts = new Map(); // execution context id -> { frameId, isDefault }
    this.scripts = new Map(); // the DLL's script id -> Chromium's identifier
    this.windowOpens = [];
    this.popups = [];
    this.queue = Promise.resolve();
    this.framePending = null;
    this.decoding = false;
    this.lastFrameAt = 0;
    // Hidden from page script by its name only; a page can post to itself anyway.
    this.deliver = `__halvorineLiveDeliver_${randomBytes(8).toString('hex')}`;
    this.ready = this.open();
  }

  send(body, binary) {
    this.host.send({ ...body, view: this.view }, binary);
  }

  call(method, params) {
    return this.browser.send(method, params, this.session);
  }

  async open() {
    const { targetId } = await this.browser.send('Target.createTarget', { url: 'about:blank' });
    this.targetId = targetId;
    this.mainFrame = targetId;
    const attached = await this.host.attachedTarget(targetId);
    this.session = attached.sessionId;
    this.browser.sessions.set(this.session, (method, params) => this.event(method, params));
    const shim = `(() => {
      const post = globalThis.__halvorineLivePost;
      if (typeof post !== 'function') return;
      delete globalThis.__halvorineLivePost;
      const target = new EventTarget();
      const webview = {
        postMessage(message) { post(JSON.stringify(message === undefined ? null : message)); },
        addEventListener: target.addEventListener.bind(target),
        removeEventListener: target.removeEventListener.bind(target),
      };
      if (!globalThis.chrome) globalThis.chrome = {};
      Object.defineProperty(globalThis.chrome, 'webview', { value: webview, enumerable: true });
      Object.defineProperty(globalThis, ${JSON.stringify(this.deliver)}, {
        value: (data) => target.dispatchEvent(new MessageEvent('message', { data })),
      });
    })();`;
    await Promise.all([
      this.call('Page.enable'),
      this.call('Runtime.enable'),
      this.call('Network.enable'),
      this.call('Inspector.enable'),
      this.call('Page.setLifecycleEventsEnabled', { enabled: true }),
      this.call('Fetch.enable', { patterns: [{ urlPattern: '*', requestStage: 'Request' }] }),
      this.call('Runtime.addBinding', { name: '__halvorineLivePost' }),
      this.call('Page.addScriptToEvaluateOnNewDocument', { source: shim }),
      this.call('Emulation.setFocusEmulationEnabled', { enabled: true }),
      this.resize(),
      this.call('Emulation.setDefaultBackgroundColorOverride', { color: this.background }),
    ]);
    await this.call('Runtime.runIfWaitingForDebugger').catch(() => {});
    await this.startScreencast();
    this.watchPictures();
    await startMenus(this);
    watchResponses(this);
  }

  resize() {
    return this.call('Emulation.setDeviceMetricsOverride', {
      width: this.size.width, height: this.size.height, deviceScaleFactor: 1, mobile: false,
    });
  }

  startScreencast() {
    return this.call('Page.startScreencast', {
      format: 'png', everyNthFrame: 1, maxWidth: this.size.width, maxHeight: this.size.height,
    });
  }

  // In order, each after the page is set up; a navigation is not waited for (its request
  // waits for the DLL's answer, which comes outside this queue).
  order(work) {
    this.queue = this.queue.then(() => this.ready).then(work).catch((error) => log(`view ${this.view}:`, error.message));
  }

  // What the DLL asks.
  request(body) {
    switch (body.op) {
      case 'navigate':
        this.order(() => {
          const go = () => this.call('Page.navigate', { url: body.uri }).catch((error) => log('navigate:', error.message));
          // Sent at once as ever, before what is asked after it, unless a hung script must stop first.
          if (this.unresponsive) leaveHungPage(this).then(go);
          else go();
        });
        break;
      case 'add-script':
        this.order(async () => {
          const { identifier } = await this.call('Page.addScriptToEvaluateOnNewDocument', { source: body.script });
          this.scripts.set(body.id, identifier);
        });
        break;
      case 'remove-script':
        this.order(async () => {
          const identifier = this.scripts.get(body.id);
          this.scripts.delete(body.id);
          if (identifier) await this.call('Page.removeScriptToEvaluateOnNewDocument', { identifier });
        });
        break;
      case 'execute':
        this.order(() => {
          this.execute(body).catch((error) => log('execute:', error.message));
        });
        break;
      case 'post':
        this.order(() => {
          let data = body.message;
          if (body.json) {
            try {
              data = JSON.parse(body.message);
            } catch {
              return;
            }
          }
          // "the top-level document receives the message": the main world of the main frame.
          this.call('Runtime.evaluate', {
            expression: `globalThis[${JSON.stringify(this.deliver)}]?.(${JSON.stringify(data)})`,
          }).catch(() => {});
        });
        break;
      case 'bounds':
        this.size = { width: body.width, height: body.height };
        this.order(async () => {
          await this.resize();
          await this.call('Page.stopScreencast');
          await this.startScreencast();
        });
        break;
      case 'background': {
        const { r, g, b, a } = body.color;
        this.background = { r, g, b, a: a / 255 };
        this.order(() => this.call('Emulation.setDefaultBackgroundColorOverride', { color: this.background }));
        break;
      }
      case 'mouse':
        this.order(() => {
          this.call('Input.dispatchMouseEvent', {
            type: body.type, x: body.x, y: body.y, button: body.button, buttons: body.buttons,
            clickCount: body.type === 'mouseMoved' ? 0 : body.clicks, modifiers: body.modifiers,
            ...(body.type === 'mouseWheel' ? { deltaX: 0, deltaY: body.deltaY } : {}),
          }).catch(() => {});
        });
        break;
      case 'key':
        this.order(() => {
          const event = { type: body.type, modifiers: body.modifiers };
          if (body.type === 'char') Object.assign(event, { text: body.text, unmodifiedText: body.text });
          else Object.assign(event, { windowsVirtualKeyCode: body.code, nativeVirtualKeyCode: body.code });
          this.call('Input.dispatchKeyEvent', event).catch(() => {});
        });
        break;
      case 'close':
        this.closed = true;
        clearInterval(this.pictureTimer);
        log(`view ${this.view}: ${this.framesSeen ?? 0} screencast frames, ${this.framesCaptured ?? 0} screenshots`);
        this.order(() => this.browser.send('Target.closeTarget', { targetId: this.targetId }).catch(() => {}));
        break;
      default:
        break;
    }
  }

  // "ExecuteScript": run in the top-level document, its result JSON-encoded; a result that is
  // undefined, cannot be encoded, or a script that throws gives "null".
  async execute({ call, script }) {
    let json = 'null';
    try {
      const evaluated = await this.call('Runtime.evaluate', { expression: script, returnByValue: true });
      if (!evaluated.exceptionDetails && evaluated.result.type !== 'undefined') {
        json = JSON.stringify(evaluated.result.value) ?? 'null';
      }
    } catch {
      json = 'null';
    }
    this.send({ op: 'executed', call, json });
  }

  // What happens in the page.
  event(method, params) {
    if (hostilePageEvent(this, method, params)) return;
    switch (method) {
      case 'Fetch.requestPaused':
        this.paused(params);
        break;
      case 'Network.responseReceived':
        if (params.type === 'Document') this.statuses.set(params.requestId, params.response.status);
        break;
      case 'Network.loadingFailed':
        if (params.type !== 'Document') break;
        if (this.frameNavigations.has(params.requestId)) this.frameFailed(params);
        else this.failed(params);
        break;
      case 'Page.frameNavigated':
        this.navigated(params.frame);
        break;
      case 'Page.navigatedWithinDocument':
        if (params.frameId === this.mainFrame) {
          this.frames.set(params.frameId, params.url);
          this.send({ op: 'same-document', uri: params.url });
        }
        break;
      case 'Page.lifecycleEvent':
        if (params.name !== 'load') break;
        if (params.frameId === this.mainFrame) this.loaded(params.loaderId);
        else this.frameLoaded(params.loaderId);
        break;
      case 'Page.frameDetached':
        this.frames.delete(params.frameId);
        break;
      case 'Runtime.executionContextCreated': {
        const { id, auxData } = params.context;
        this.contexts.set(id, { frameId: auxData?.frameId, isDefault: auxData?.isDefault });
        break;
      }
      case 'Runtime.executionContextDestroyed':
        this.contexts.delete(params.executionContextId);
        break;
      case 'Runtime.executionContextsCleared':
        this.contexts.clear();
        break;
      case 'Runtime.bindingCalled':
        this.posted(params);
        break;
      case 'Page.windowOpen':
        this.windowOpens.push(params);
        this.pairPopups();
        break;
      case 'Inspector.targetCrashed':
        this.crashed = true;
        this.send({ op: 'crashed', kind: 'render-process-exited' });
        break;
      case 'Page.screencastFrame':
        this.frame(params);
        break;
      default:
        break;
    }
  }

  async paused(params) {
    const { requestId, request, frameId, resourceType, networkId } = params;
    const topNavigation = resourceType === 'Document' && frameId === this.mainFrame;
    const frameNavigation = resourceType === 'Document' && frameId !== this.mainFrame;
    // The filters cover requests of the top-level document and of frames of its origin.
    const requester = resourceType === 'Document' && frameId !== this.mainFrame
      ? originOf(request.url)
      : originOf(this.frames.get(frameId) ?? '');
    const covered = frameId === this.mainFrame || requester === originOf(this.frames.get(this.mainFrame) ?? '');
    const answer = await this.host.ask({
      op: 'paused', view: this.view, uri: request.url + (request.urlFragment ?? ''), method: request.method,
      headers: Object.entries(request.headers ?? {}), context: CONTEXTS[resourceType] ?? 'other',
      top_navigation: topNavigation, covered,
      ...(frameNavigation ? this.frameNavigationAsked(networkId) : {}),
    });
    if (topNavigation && networkId) this.navigations.set(networkId, answer.body.navigation);
    if (frameNavigation && networkId) this.frameNavigations.set(networkId, answer.body.navigation);
    try {
      if (answer.body.action === 'fail') {
        if (networkId) this.cancelled.add(networkId);
        await this.call('Fetch.failRequest', { requestId, errorReason: 'Aborted' });
      } else if (answer.body.action === 'fulfil') {
        const { status, reason, headers } = answer.body;
        await this.call('Fetch.fulfillRequest', {
          requestId, responseCode: status, responsePhrase: reason || undefined,
          responseHeaders: headers.map(([name, value]) => ({ name, value })),
          body: answer.binary.toString('base64'),
        });
      } else {
        await this.call('Fetch.continueRequest', { requestId });
      }
    } catch (error) {
      log('answering a request:', error.message);
    }
  }

  navigated(frame) {
    this.frames.set(frame.id, frame.url + (frame.urlFragment ?? ''));
    if (frame.parentId) return;
    this.crashed = false;
    let navigation = this.navigations.get(frame.loaderId);
    // A document the page shows without a request of its own (about:blank, about:srcdoc).
    if (navigation === undefined) {
      navigation = ++lastUnaskedNavigation;
      this.navigations.set(frame.loaderId, navigation);
    }
    // Chromium's own error page for an address it could not load commits under the failed
    // navigation, and shows that address as its source, as the engine's error page does.
    const errorPage = frame.unreachableUrl !== undefined;
    const uri = errorPage ? frame.unreachableUrl : frame.url + (frame.urlFragment ?? '');
    this.send({ op: 'document', navigation, uri, ...(errorPage ? { error_page: true } : {}) });
    if (errorPage) this.releaseFailure(frame.loaderId);
  }

  loaded(loaderId) {
    const navigation = this.navigations.get(loaderId);
    if (navigation === undefined) return;
    // "IsSuccess ... FALSE for an HTTP error status" as well as for a network failure.
    const status = this.statuses.get(loaderId) ?? 200;
    this.send({ op: 'loaded', navigation, success: status < 400, status: 'unknown' });
  }

  failed({ requestId, errorText, canceled }) {
    const navigation = this.navigations.get(requestId);
    if (navigation === undefined || this.cancelled.delete(requestId)) return;
    const status = canceled ? 'operation-canceled' : webErrorStatus(errorText);
    const failure = { op: 'loaded', navigation, success: false, status };
    // A navigation given up shows nothing in its place; any other failure commits Chromium's
    // error page, and the window hears of that page (ContentLoading, IsErrorPage) before it
    // hears that the navigation failed, as the reference orders the events. Should no error
    // page come, the failure is told anyway.
    if (status === 'operation-canceled') {
      this.send(failure);
      return;
    }
    const timer = setTimeout(() => this.releaseFailure(requestId), 2000);
    this.heldFailures.set(requestId, { failure, timer });
  }

  // The held failure of a top-level navigation: told once, and the error page's own load is no
  // second completion of that navigation.
  releaseFailure(loaderId) {
    const held = this.heldFailures.get(loaderId);
    if (!held) return;
    this.heldFailures.delete(loaderId);
    clearTimeout(held.timer);
    this.navigations.delete(loaderId);
    this.send(held.failure);
  }

  // ---- Child frames' navigations (FrameNavigationStarting, FrameNavigationCompleted) ----

  // What the DLL is told with a child frame's document request: a redirect is known by its
  // loader id, and "the navigation id is the same as the original one".
  frameNavigationAsked(networkId) {
    const navigation = networkId ? this.frameNavigations.get(networkId) : undefined;
    return { frame_navigation: true, ...(navigation !== undefined ? { navigation } : {}) };
  }

  // "FrameNavigationCompleted is raised when a child frame has completely loaded (body.onload
  // has been raised) or loading stopped with error": the error is told as Chromium gives up the
  // request, before the error page it then commits in the frame has loaded. Told once per
  // navigation; that error page's own load is not another.
  frameFailed({ requestId, errorText, canceled }) {
    const navigation = this.frameNavigations.get(requestId);
    this.frameNavigations.delete(requestId);
    if (this.cancelled.delete(requestId)) return;
    this.send({
      op: 'frame-loaded', navigation, success: false,
      status: canceled ? 'operation-canceled' : webErrorStatus(errorText),
    });
  }

  frameLoaded(loaderId) {
    const navigation = this.frameNavigations.get(loaderId);
    if (navigation === undefined) return;
    this.frameNavigations.delete(loaderId);
    // As for the top-level document: an HTTP error status is no success either.
    const status = this.statuses.get(loaderId) ?? 200;
    this.statuses.delete(loaderId);
    this.send({ op: 'frame-loaded', navigation, success: status < 400, status: 'unknown' });
  }

  posted({ name, payload, executionContextId }) {
    if (name !== '__halvorineLivePost') return;
    const context = this.contexts.get(executionContextId);
    // Only the top-level document's channel reaches WebMessageReceived; a frame's has a host
    // event of its own (ICoreWebView2Frame2), which this host does not raise.
    if (!context || context.frameId !== this.mainFrame || !context.isDefault) return;
    let value;
    try {
      value = JSON.parse(payload);
    } catch {
      return;
    }
    const source = this.frames.get(this.mainFrame) ?? '';
    const string = typeof value === 'string';
    this.send({ op: 'message', source, string, text: string ? value : payload });
  }

  // A popup the page opens waits, paused before its first request, until the window has said
  // whether it handles it; handled, it never loads.
  popup(attached) {
    this.popups.push(attached);
    this.pairPopups();
  }

  async pairPopups() {
    while (this.windowOpens.length && this.popups.length) {
      const opened = this.windowOpens.shift();
      const popup = this.popups.shift();
      const answer = await this.host.ask({ op: 'new-window', view: this.view, uri: opened.url, user: opened.userGesture });
      if (answer.body.handled) {
        await this.browser.send('Target.closeTarget', { targetId: popup.targetInfo.targetId }).catch(() => {});
      } else {
        await this.browser.send('Runtime.runIfWaitingForDebugger', {}, popup.sessionId).catch(() => {});
      }
    }
  }

  // The page's pictures, at most one in flight to the DLL and one waiting: a busy page skips
  // pictures rather than falling behind.
  frame(params) {
    this.call('Page.screencastFrameAck', { sessionId: params.sessionId }).catch(() => {});
    this.frameSeenAt = performance.now();
    this.framesSeen = (this.framesSeen ?? 0) + 1;
    this.framePending = params;
    this.drawPending();
  }

  // Headless Chromium's screencast has been seen to stop sending pictures of a page that still
  // changes: when it has been quiet for a while, a screenshot is taken instead.
  watchPictures() {
    this.pictureTimer = setInterval(async () => {
      // Never of a page whose renderer is gone: the browser was seen to crash on that.
      if (this.closed || this.crashed || this.decoding || this.framePending || this.capturing) return;
      if (performance.now() - (this.frameSeenAt ?? 0) < 500) return;
      this.capturing = true;
      try {
        const { data } = await this.call('Page.captureScreenshot', { format: 'png' });
        this.framesCaptured = (this.framesCaptured ?? 0) + 1;
        if (!this.framePending && !this.closed) {
          this.framePending = { data };
          this.drawPending();
        }
      } catch {
        // A page between documents, or gone: the next turn tries again.
      } finally {
        this.capturing = false;
      }
    }, 250);
  }

  async drawPending() {
    if (this.decoding || !this.framePending || this.closed) return;
    this.decoding = true;
    try {
      const wait = 30 - (performance.now() - this.lastFrameAt);
      if (wait > 0) await sleep(wait);
      const params = this.framePending;
      this.framePending = null;
      const { width, height, pixels } = decodePng(Buffer.from(params.data, 'base64'));
      this.lastFrameAt = performance.now();
      this.send({ op: 'frame', width, height }, pixels);
    } catch (error) {
      log('a frame could not be drawn:', error.message);
    } finally {
      this.decoding = false;
    }
    if (this.framePending) this.drawPending();
  }
}

// ---- Downloads, script dialogs and unresponsive reports -----------------------------------

// Downloads. "DownloadStarting is raised when a download has begun, blocking the default download
// dialog, but not blocking the progress of the download", and "If the host chooses to cancel the
// download, the download is not saved". So Chromium writes each download to a folder of the
// host's own while the window is asked (the engine's unconfirmed file); cancelled, it is stopped
// and that file removed; let go, the finished file is moved to the downloads folder under its
// suggested name.
async function startDownloads(host, savedTo) {
  host.downloading = join(host.browser.profile, 'downloads-in-progress');
  host.savedTo = savedTo;
  host.downloads = new Map(); // guid -> { name, state, cancelled, answered }
  mkdirSync(host.downloading, { recursive: true });
  await host.browser.send('Browser.setDownloadBehavior', {
    behavior: 'allowAndName', downloadPath: host.downloading, eventsEnabled: true,
  });
}

function hostileBrowserEvent(host, method, params) {
  if (method === 'Browser.downloadWillBegin') {
    downloadStarting(host, params);
    return true;
  }
  if (method === 'Browser.downloadProgress') {
    const download = host.downloads?.get(params.guid);
    if (download) {
      download.state = params.state;
      settleDownload(host, params.guid, download);
    }
    return true;
  }
  return false;
}

async function downloadStarting(host, { guid, url, frameId, suggestedFilename }) {
  const download = { name: suggestedFilename, state: 'inProgress', answered: false, cancelled: false };
  host.downloads.set(guid, download);
  const pages = [...host.pages.values()].filter((page) => !page.closed);
  const page = pages.find((each) => each.frames.has(frameId) || each.mainFrame === frameId) ?? pages[0];
  if (!page) {
    download.answered = download.cancelled = true;
  } else {
    const answer = await host.ask({ op: 'download', view: page.view, uri: url });
    download.answered = true;
    download.cancelled = answer.body.cancel !== false;
  }
  if (download.cancelled) {
    await host.browser.send('Browser.cancelDownload', { guid }).catch(() => {});
  }
  settleDownload(host, guid, download);
}

function settleDownload(host, guid, download) {
  if (!download.answered) return;
  const file = join(host.downloading, guid);
  if (download.cancelled) {
    // Whatever Chromium had written by then, finished or not, is never saved.
    if (download.state !== 'inProgress') {
      rmSync(file, { force: true });
      host.downloads.delete(guid);
    }
    return;
  }
  if (download.state === 'completed') {
    host.downloads.delete(guid);
    const name = (download.name || guid).replace(/[/\\]/g, '_');
    if (host.savedTo && !existsSync(join(host.savedTo, name))) renameSync(file, join(host.savedTo, name));
    else rmSync(file, { force: true });
  } else if (download.state === 'canceled') {
    host.downloads.delete(guid);
    rmSync(file, { force: true });
  }
}

// Script dialogs. The window's settings turn the engine's own dialogs off, and "This event only is
// raised if the AreDefaultScriptDialogsEnabled property is set to false"; "If a deferral is not
// taken on the event args, the subsequent scripts are blocked until the event handler returns.
// If a deferral is taken, the scripts are blocked until the deferral is completed": the dialog
// stays open in Chromium until the DLL answers, which it does once the handler, or its deferral,
// is done.
async function dialogOpening(page, { url, message, type, defaultPrompt }) {
  page.dialogs = (page.dialogs ?? 0) + 1;
  try {
    const answer = await page.host.ask({
      op: 'script-dialog', view: page.view, kind: type, uri: url, message, default: defaultPrompt ?? '',
    });
    await page.call('Page.handleJavaScriptDialog', {
      accept: answer.body.accept === true,
      ...(type === 'prompt' && answer.body.accept === true ? { promptText: answer.body.text ?? '' } : {}),
    }).catch((error) => log('answering a dialog:', error.message));
  } finally {
    page.dialogs -= 1;
  }
}

// Unresponsive reports: ProcessFailed for "Unresponsiveness | The process indicated by the event
// args has become unresponsive to user input. This is only reported for renderer processes, and
// will run every few seconds until the process becomes responsive again." Our reading of it: the
// top-level document's main world is asked for nothing every second; a question left unanswered
// for UNRESPONSIVE_AFTER_MS is reported, and again every REPORT_EVERY_MS while it stays so. A page
// showing a script dialog is waiting for the window, not hung.
const UNRESPONSIVE_AFTER_MS = 5000;
const REPORT_EVERY_MS = 5000;

function watchResponses(page) {
  page.probe = null;
  page.unresponsive = false;
  const timer = setInterval(() => {
    if (page.closed) {
      clearInterval(timer);
      return;
    }
    if (page.crashed || page.dialogs > 0) {
      page.probe = null;
      page.unresponsive = false;
      return;
    }
    const now = performance.now();
    if (page.probe) {
      if (now - page.probe.sentAt >= UNRESPONSIVE_AFTER_MS && now - (page.probe.reportedAt ?? -Infinity) >= REPORT_EVERY_MS) {
        page.probe.reportedAt = now;
        page.unresponsive = true;
        log(`view ${page.view}: unresponsive for ${Math.round(now - page.probe.sentAt)} ms`);
        page.send({ op: 'crashed', kind: 'render-process-unresponsive' });
      }
      return;
    }
    const probe = { sentAt: now };
    page.probe = probe;
    // A document going away answers with an error: it was not hung.
    page.call('Runtime.evaluate', { expression: '0' }).catch(() => {}).finally(() => {
      if (page.probe !== probe) return;
      page.probe = null;
      page.unresponsive = false;
    });
  }, 1000);
}

// The reference offers navigating away to recover a hung page. The real engine runs the page and
// each of its frames' sites in processes of their own and leaves a hung one behind as the page
// navigates; here one renderer holds them all, so the hung script is stopped first, or the
// navigation would never commit.
async function leaveHungPage(page) {
  log(`view ${page.view}: navigating away from a hung page`);
  await page.call('Runtime.terminateExecution').catch(() => {});
}

// The context menu. Headless Chromium draws none, and the protocol says nothing of one: a menu
// is the engine's once the page has let its contextmenu event through, so the host's script in
// every document watches for that, says what was under the pointer, and the host raises
// ContextMenuRequested with the items Chromium's menu has there. The stand-in records what the
// window left of them; no menu is drawn.
const MENU_BINDING = '__halvorineLiveMenu';
const MENUS = {
  page: ['back', 'forward', 'reload', '-', 'saveAs', 'print', '-', 'inspectElement'],
  selection: ['copy', '-', 'inspectElement'],
  link: ['openLinkInNewWindow', 'saveLinkAs', 'copyLinkLocation', '-', 'inspectElement'],
  linkWithSelection: ['openLinkInNewWindow', 'saveLinkAs', 'copyLinkLocation', '-', 'copy', '-', 'inspectElement'],
  editable: ['emoji', '-', 'undo', 'redo', '-', 'cut', 'copy', 'paste', 'pasteAsPlainText', '-', 'selectAll', '-',
    'writingDirection:submenu', '-', 'inspectElement'],
};

async function startMenus(page) {
  const watch = `(() => {
    const menu = globalThis.${MENU_BINDING};
    if (typeof menu !== 'function') return;
    delete globalThis.${MENU_BINDING};
    addEventListener('contextmenu', (event) => {
      if (!event.isTrusted) return;
      // The path is read while the event is on its way; whether the page let it through, after
      // every listener of the page's own has had it.
      const node = event.composedPath()[0];
      const element = node instanceof Element ? node : node?.parentElement;
      const editable = !!element?.closest('textarea, input:not([type=button]):not([type=submit]):not([type=checkbox]):not([type=radio]), [contenteditable]:not([contenteditable=false])');
      const link = !!element?.closest('a[href]');
      setTimeout(() => {
        if (event.defaultPrevented) return;
        const selection = String(getSelection() ?? '') !== '';
        menu(editable ? 'editable' : link ? (selection ? 'linkWithSelection' : 'link') : selection ? 'selection' : 'page');
      });
    });
  })();`;
  await page.call('Runtime.addBinding', { name: MENU_BINDING });
  await page.call('Page.addScriptToEvaluateOnNewDocument', { source: watch });
}

function hostilePageEvent(page, method, params) {
  if (method === 'Page.javascriptDialogOpening') {
    dialogOpening(page, params).catch((error) => log('a dialog:', error.message));
    return true;
  }
  if (method === 'Runtime.bindingCalled' && params.name === MENU_BINDING) {
    const items = MENUS[params.payload];
    if (items) page.send({ op: 'context-menu', items });
    return true;
  }
  return false;
}

// ---- The DLL's connection -----------------------------------------------------------------

class Host {
  constructor(browser) {
    this.browser = browser;
    this.pages = new Map();
    this.asks = new Map();
    this.lastAsk = 0;
    this.attached = new Map(); // targetId -> Target.attachedToTarget params
    this.attachWaiters = new Map();
    browser.onEvent = (method, params) => {
      if (hostileBrowserEvent(this, method, params)) return;
      if (method !== 'Target.attachedToTarget') return;
      const { targetInfo } = params;
      if (targetInfo.type !== 'page') {
        browser.send('Runtime.runIfWaitingForDebugger', {}, params.sessionId).catch(() => {});
        return;
      }
      const opener = [...this.pages.values()].find((page) => page.targetId && page.targetId === targetInfo.openerId);
      if (opener) {
        opener.popup(params);
        return;
      }
      this.attached.set(targetInfo.targetId, params);
      this.attachWaiters.get(targetInfo.targetId)?.(params);
    };
  }

  attachedTarget(targetId) {
    if (this.attached.has(targetId)) return Promise.resolve(this.attached.get(targetId));
    return new Promise((resolve) => this.attachWaiters.set(targetId, resolve));
  }

  serve(socket) {
    this.socket = socket;
    let buffered = Buffer.alloc(0);
    socket.on('data', (chunk) => {
      buffered = Buffer.concat([buffered, chunk]);
      while (buffered.length >= 8) {
        const textSize = buffered.readUInt32LE(0);
        const binarySize = buffered.readUInt32LE(4);
        if (buffered.length < 8 + textSize + binarySize) break;
        const body = JSON.parse(buffered.toString('utf8', 8, 8 + textSize));
        const binary = buffered.subarray(8 + textSize, 8 + textSize + binarySize);
        buffered = buffered.subarray(8 + textSize + binarySize);
        this.received(body, Buffer.from(binary));
      }
    });
  }

  send(body, binary = Buffer.alloc(0)) {
    if (!this.socket || this.socket.destroyed) return;
    const text = Buffer.from(JSON.stringify(body), 'utf8');
    const head = Buffer.alloc(8);
    head.writeUInt32LE(text.length, 0);
    head.writeUInt32LE(binary.length, 4);
    this.socket.write(Buffer.concat([head, text, binary]));
  }

  // Asks the DLL and waits for its answer: the window's handlers have run by then.
  ask(body) {
    const ask = ++this.lastAsk;
    return new Promise((resolve) => {
      this.asks.set(ask, resolve);
      this.send({ ...body, ask });
    });
  }

  received(body, binary) {
    if (body.op === 'hello') {
      log(`halvorine.exe connected (Windows process ${body.process})`);
      return;
    }
    if (body.op === 'answer') {
      const resolve = this.asks.get(body.ask);
      this.asks.delete(body.ask);
      resolve?.({ body, binary });
      return;
    }
    if (body.op === 'open') {
      const page = new Page(this, body.view, body);
      this.pages.set(body.view, page);
      page.ready.catch((error) => log(`view ${body.view} could not be made:`, error.message));
      return;
    }
    this.pages.get(body.view)?.request(body);
  }
}

// ---- Start --------------------------------------------------------------------------------

async function main() {
  const args = process.argv.slice(2);
  const option = (name, fallback) => {
    const at = args.indexOf(name);
    return at >= 0 ? args[at + 1] : fallback;
  };
  const executable = option('--chromium', '/usr/bin/chromium');
  const trusted = (option('--trust-spki', '') || '').split(',').filter(Boolean);
  const browser = new Browser(executable, trusted);
  await browser.send('Target.setAutoAttach', { autoAttach: true, waitForDebuggerOnStart: true, flatten: true });
  const host = new Host(browser);
  await startDownloads(host, option('--downloads', ''));
  const server = createServer((socket) => {
    socket.setNoDelay(true);
    host.serve(socket);
    // One program per host: a second connection is not ours.
    server.close();
    socket.on('close', () => log('halvorine.exe went'));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  process.stdout.write(`listening 127.0.0.1:${server.address().port}\n`);
  const stop = async () => {
    server.close();
    host.socket?.destroy();
    await browser.close();
    process.exit(0);
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  browser.exited.then(({ code, signal }) => {
    log(`chromium ended (${signal ?? `status ${code}`})`);
    host.socket?.destroy();
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  main().catch((error) => {
    log(error.stack);
    process.exit(1);
  });
}
