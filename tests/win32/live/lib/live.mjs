// halvorine.exe under Wine with the stand-in engine in live mode beside it and an engine host
// of its own (../engine-host.mjs) over Debian's Chromium, on the end-to-end tests' display and
// against their TLS fixture (run through ../run, which sets up tests/e2e/run's namespace).
import { X509Certificate, createHash } from 'node:crypto';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { binary, certDir, workDir } from '../../../e2e/lib/env.mjs';
import { GiveUp, Proc, check, waitFor, withDeadline } from '../../../e2e/lib/process.mjs';
import { desktopWithFixture } from '../../../e2e/lib/suite.mjs';
import { X11 } from '../../../e2e/lib/x11.mjs';

export const TITLE = 'Halvorine';
export const SIZE = { width: 1000, height: 600 };
export const BACKGROUND = '#191920';

const here = dirname(fileURLToPath(import.meta.url));
const repo = join(here, '../../../..');
const standin = () => process.env.HALVORINE_LIVE_STANDIN;

// Runs only through ../run: the namespace, the fixture's certificates and the Windows build.
export const notLive = process.env.HALVORINE_E2E_INSIDE === '1' && standin()
  ? false
  : 'the live engine tests run through tests/win32/live/run';

// The key of a fixture certificate as Chromium's trust switch names it: SHA-256 of its
// SubjectPublicKeyInfo, base64.
export function spkiHash(certificatePath) {
  const key = new X509Certificate(readFileSync(certificatePath)).publicKey;
  return createHash('sha256').update(key.export({ type: 'spki', format: 'der' })).digest('base64');
}

// The fixture's own certificates: the remote application's and the foreign origin's.
export const fixtureKeys = () => ['remote.crt', 'foreign.crt'].map((name) => spkiHash(join(certDir(), name)));

// A Wine prefix of this test file's own, made once (tests/wine/make-prefix keeps a template):
// no Wine server outlives the file into the next one.
let prefix;
export async function winePrefix() {
  if (prefix) return prefix;
  const made = join(workDir(), `wine-prefix-${process.pid}`);
  await check(join(repo, 'tests/wine/make-prefix'), [made], { timeoutMs: 120000 });
  prefix = made;
  return prefix;
}

// A stand-in URL handler of its own (url_recorder.exe, in a folder named after `name`),
// registered in this file's prefix as the open command of each of `schemes`; a scheme Wine does
// not know yet is made a URL scheme first. launches() gives each start's whole command line, as
// the system gave it, in no particular order.
export async function urlHandler(display, name, schemes) {
  const prefix = await winePrefix();
  const folder = join(workDir(), `url-handler-${name}-${process.pid}`);
  mkdirSync(folder, { recursive: true });
  const exe = join(folder, 'url_recorder.exe');
  copyFileSync(join(process.env.HALVORINE_WIN32_BIN, 'url_recorder.exe'), exe);
  const path = `Z:${exe.replaceAll('/', '\\')}`;
  const env = { ...process.env, DISPLAY: display, WINEPREFIX: prefix, WINEDEBUG: '-all' };
  const reg = (args) => check('wine', ['reg', 'add', ...args, '/f'], { env, timeoutMs: 60000 });
  for (const scheme of schemes) {
    if (!['http', 'https', 'mailto'].includes(scheme)) {
      await reg([`HKCR\\${scheme}`, '/ve', '/d', `URL:${scheme}`]);
      await reg([`HKCR\\${scheme}`, '/v', 'URL Protocol', '/d', '']);
    }
    await reg([`HKCR\\${scheme}\\shell\\open\\command`, '/ve', '/d', `"${path}" "%1"`]);
  }
  return {
    exe,
    path,
    // The command line a start for `url` gets.
    commandLine: (url) => `"${path}" "${url}"`,
    launches: () => readdirSync(folder).filter((file) => /^received-\d+\.utf16$/.test(file))
      .map((file) => readFileSync(join(folder, file)).toString('utf16le')),
  };
}

// The Wine programs running now (Wine names each process after its .exe, cut to 15 letters),
// each as "name pid start".
export function winePrograms() {
  return readdirSync('/proc').filter((entry) => /^\d+$/.test(entry)).flatMap((pid) => {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      return /\.(exe?|e)$/i.test(name) && fields[0] !== 'Z' ? [`${name} ${pid} ${fields[19]}`] : [];
    } catch {
      return [];
    }
  }).sort();
}

const running = new Set();

export class EngineHost {
  // downloads: where a download the window lets go is saved.
  constructor({ trust = fixtureKeys(), downloads } = {}) {
    this.proc = new Proc('engine-host', process.execPath, [join(here, '../engine-host.mjs'),
      '--trust-spki', trust.join(','), ...(downloads ? ['--downloads', downloads] : [])]);
  }

  async address() {
    return waitFor('the engine host to listen', async () => {
      if (!this.proc.running) throw new GiveUp(`the engine host ended\n${this.proc.describe()}`);
      return /listening (\S+)/.exec(this.proc.stdout)?.[1];
    }, { timeoutMs: 20000, intervalMs: 20 });
  }

  stop() {
    return this.proc.stop();
  }
}

export class WindowsApp {
  // env: more variables for the program.
  constructor(display, { env = {}, trust } = {}) {
    this.display = display;
    this.x11 = new X11(display);
    this.folder = mkdtempSync(join(workDir(), 'live-'));
    this.exe = join(this.folder, basename(binary));
    copyFileSync(binary, this.exe);
    copyFileSync(standin(), join(this.folder, 'WebView2Loader.dll'));
    this.record = join(this.folder, 'standin.record');
    // The user's download folder, as the engine sees it.
    this.downloads = join(this.folder, 'Downloads');
    mkdirSync(this.downloads, { recursive: true });
    this.host = new EngineHost({ trust, downloads: this.downloads });
    this.extraEnv = env;
    running.add(this);
  }

  async start() {
    const address = await this.host.address();
    const home = join(this.folder, 'home');
    mkdirSync(home, { recursive: true });
    this.proc = new Proc('halvorine.exe', 'wine', [this.exe], {
      env: {
        PATH: process.env.PATH,
        HOME: home,
        XDG_CONFIG_HOME: join(home, '.config'),
        XDG_DATA_HOME: join(home, '.local/share'),
        XDG_CACHE_HOME: join(home, '.cache'),
        DISPLAY: this.display,
        LANG: 'C.UTF-8',
        WINEPREFIX: await winePrefix(),
        WINEDEBUG: '-all',
        HALVORINE_STANDIN_LIVE: address,
        HALVORINE_STANDIN_LOG: `Z:${this.record.replaceAll('/', '\\')}`,
        ...this.extraEnv,
      },
    });
    this.startedAt = this.proc.startedAt;
    return this;
  }

  records() {
    return existsSync(this.record) ? readFileSync(this.record, 'utf8').split('\n') : [];
  }

  describe() {
    return `${this.proc?.describe() ?? ''}\n${this.host.proc.describe()}`;
  }

  // The program's mapped top-level window, once there is exactly one.
  async window({ timeoutMs = 30000 } = {}) {
    this.windowId ??= await waitFor('halvorine.exe\'s window to be mapped', async () => {
      if (!this.proc.running) throw new GiveUp(`halvorine.exe ended\n${this.describe()}`);
      const ids = await this.x11.windowsTitled(TITLE, { visible: true });
      return ids.length === 1 ? ids[0] : null;
    }, { timeoutMs, intervalMs: 20 });
    return this.windowId;
  }

  async stop() {
    running.delete(this);
    await this.proc?.stop();
    await this.host.stop();
  }
}

// Starts halvorine.exe and waits until its window is mapped and the remote page in its frame
// has loaded and listens for the fixture's orders (posted with { since: app.startedAt }).
export async function launchLoaded(display, fixture, options) {
  const app = await new WindowsApp(display, options).start();
  try {
    await app.window();
    await fixture.waitForPageLoaded({ since: app.startedAt, timeoutMs: 30000 });
    await fixture.waitForPage({ since: app.startedAt, timeoutMs: 30000 });
  } catch (error) {
    const described = app.describe();
    await app.stop();
    throw new Error(`${error.message}\n${described}`);
  }
  return app;
}

// Ends every program a test left running, then this file's Wine server.
export async function stopAll() {
  await Promise.all([...running].map((app) => app.stop()));
  if (prefix) {
    await check('wineserver', ['-k'], { env: { ...process.env, WINEPREFIX: prefix }, timeoutMs: 20000 })
      .catch(() => {});
  }
}

// The display, fixture and Wine prefix a test file's tests share; `prepare` adds to them.
export function liveDesktop(take, { prepare = async () => {} } = {}) {
  desktopWithFixture(take, {
    stop: stopAll,
    prepare: async (desktop) => prepare(desktop, await winePrefix()),
  });
}

export { withDeadline };
