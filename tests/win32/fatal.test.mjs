// halvorine.exe without a usable web view runtime ends through the fatal path: one diagnostic
// line on standard error naming what is missing, the fail-fast status, and no window at any
// moment. The engine failing later, while it makes the environment or the controller, ends the
// same way. The stand-in engine plays those failures (standin/README.md).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { ScreenGrabber } from '../e2e/lib/xgrab.mjs';
import { TITLE, checkExe, copyInto, product, program, scratch, start, windowsPath, x11 } from './lib/wine.mjs';

// A process ended by the fail-fast service: Windows programs are told
// STATUS_STACK_BUFFER_OVERRUN; Wine's Unix parent gets the low byte of that.
const FAIL_FAST_CODE = 'exit code 0xc0000409';
const FAIL_FAST_STATUS = 0x09;

const loaderWithoutExport = join(process.env.HALVORINE_WIN32_BIN, 'WebView2Loader.dll');
const standIn = process.env.HALVORINE_STANDIN;
const standInRuntime = process.env.HALVORINE_STANDIN_RUNTIME;

const nothingFound = String.raw`^the web view runtime is missing: no WebView2Loader\.dll beside Z:\\.*\\halvorine\.exe, and no usable WebView2 runtime in the Edge Update registrations of the WebView2 Runtime, Beta, Dev and Canary, machine-wide and per-user`;

const cases = [
  {
    name: 'no WebView2Loader.dll beside the executable and no runtime installed',
    beside: [],
    reason: new RegExp(`${nothingFound}$`),
  },
  {
    name: 'no loader, and the runtime registered as uninstalled',
    beside: [],
    runtime: { library: standInRuntime, version: '0.0.0.0' },
    reason: new RegExp(`${nothingFound}$`),
  },
  {
    // What a user would meet if a later runtime dropped the entry point.
    name: 'no loader, and the installed runtime has no entry point of its own',
    beside: [],
    runtime: { library: loaderWithoutExport, version: '130.0.2849.80' },
    reason: new RegExp(String.raw`${nothingFound} \(the WebView2 Runtime 130\.0\.2849\.80, machine-wide: Z:\\.*\\130\.0\.2849\.80\\EBWebView\\x64\\EmbeddedBrowserWebView\.dll has no CreateWebViewEnvironmentWithOptionsInternal\)$`),
  },
  {
    name: 'no loader, and the installed runtime fails while it makes the environment',
    beside: [],
    runtime: { library: standInRuntime, version: '130.0.2849.80' },
    scenario: 'environment fail-later 0x80004005',
    reason: /^cannot create the web view environment \(HRESULT 0x80004005\)$/,
  },
  {
    name: 'a loader without the export that creates the environment',
    beside: [loaderWithoutExport],
    reason: /^the web view runtime is unusable: its loader has no CreateCoreWebView2EnvironmentWithOptions$/,
  },
  {
    name: 'a loader but no runtime installed: the create call fails at once',
    beside: [standIn],
    scenario: 'environment fail 0x80070002',
    reason: /^the web view runtime is missing: no WebView2 runtime is installed \(HRESULT 0x80070002\)$/,
  },
  {
    name: 'the environment fails while it is made',
    beside: [standIn],
    scenario: 'environment fail-later 0x80004005',
    reason: /^cannot create the web view environment \(HRESULT 0x80004005\)$/,
  },
  {
    name: 'the controller fails while it is made',
    beside: [standIn],
    scenario: 'controller fail 0x80004004',
    reason: /^cannot create the web view controller \(HRESULT 0x80004004\)$/,
  },
];

// The runtime as its installer registers it, machine-wide in the 32-bit registry: the library in
// its version folder, the version under Clients, the folder under ClientState.
const RUNTIME_ID = '{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}';
const EDGE_UPDATE = 'HKLM\\SOFTWARE\\Microsoft\\EdgeUpdate';

async function registerRuntime(folder, { library, version }) {
  const versionFolder = join(folder, 'runtime', version);
  mkdirSync(join(versionFolder, 'EBWebView', 'x64'), { recursive: true });
  copyFileSync(library, join(versionFolder, 'EBWebView', 'x64', 'EmbeddedBrowserWebView.dll'));
  await checkExe('reg', ['add', `${EDGE_UPDATE}\\Clients\\${RUNTIME_ID}`, '/v', 'pv', '/d', version, '/f', '/reg:32']);
  await checkExe('reg', ['add', `${EDGE_UPDATE}\\ClientState\\${RUNTIME_ID}`, '/v', 'EBWebView', '/d',
    windowsPath(versionFolder), '/f', '/reg:32']);
}

const unregisterRuntime = () => checkExe('reg', ['delete', EDGE_UPDATE, '/f', '/reg:32']);

describe('halvorine.exe without a web view runtime', () => {
  for (const { name, beside, runtime, scenario, reason } of cases) {
    test(name, async () => {
      const folder = scratch('fatal');
      const [exe] = copyInto(folder, product(), ...beside);
      if (runtime) await registerRuntime(folder, runtime);
      assert.deepEqual(beside.map((file) => basename(file)), beside.length ? ['WebView2Loader.dll'] : []);
      // The stand-in's record goes to a file, so standard error holds only the program's words.
      const env = { ...process.env };
      if (scenario !== undefined) {
        writeFileSync(join(folder, 'failure.scenario'), `${scenario}\n`);
        env.HALVORINE_STANDIN_SCENARIO = windowsPath(join(folder, 'failure.scenario'));
        env.HALVORINE_STANDIN_LOG = windowsPath(join(folder, 'standin.record'));
      }
      const grabber = await ScreenGrabber.open(x11.display);
      grabber.watchMaps();
      let exit;
      let app;
      try {
        app = start(exe, [], { env });
        exit = await app.waitExit(30000);
        // Anything it had mapped would have been reported by now.
        await grabber.grab({ x: 0, y: 0, width: 1, height: 1 });
      } finally {
        grabber.close();
        await app?.stop();
        if (runtime) await unregisterRuntime();
      }
      assert.ok(exit, `still running after 30 s\n${app.describe()}`);
      assert.deepEqual({ code: exit.code, signal: exit.signal }, { code: FAIL_FAST_STATUS, signal: null }, app.describe());

      const lines = app.stderr.split('\n').filter(Boolean);
      assert.equal(lines.length, 1, `exactly one diagnostic line:\n${app.stderr}`);
      const match = /^fatal error: Failed to setup app: (.*) \(at ([^:]+|[A-Za-z]:[^:]+):(\d+) in (.+)\)$/.exec(lines[0]);
      assert.ok(match, `the diagnostic names the failure and where it was detected: ${lines[0]}`);
      assert.match(match[1], reason);
      assert.equal(app.stdout, '', 'nothing on standard output');

      assert.deepEqual(grabber.maps, [], 'no window was mapped at any moment');
      assert.deepEqual(await x11.windowsTitled(TITLE), [], 'no window is left');

      // The status as another Windows program sees it.
      const seen = await checkExe(program('exit_status'), [windowsPath(exe)], { env });
      assert.equal(seen.trim(), FAIL_FAST_CODE);
    });
  }
});
