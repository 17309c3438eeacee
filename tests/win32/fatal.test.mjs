// halvorine.exe without a usable web view runtime ends through the fatal path: one diagnostic
// line on standard error, the fail-fast status, and no window at any moment.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { ScreenGrabber } from '../e2e/lib/xgrab.mjs';
import { TITLE, checkExe, copyInto, product, program, scratch, start, windowsPath, x11 } from './lib/wine.mjs';

// A process ended by the fail-fast service: Windows programs are told
// STATUS_STACK_BUFFER_OVERRUN; Wine's Unix parent gets the low byte of that.
const FAIL_FAST_CODE = 'exit code 0xc0000409';
const FAIL_FAST_STATUS = 0x09;

const cases = [
  {
    name: 'no WebView2Loader.dll beside the executable',
    beside: [],
    reason: /^the web view runtime is missing: cannot load Z:\\.*\\WebView2Loader\.dll \(error 126: .+\)$/,
  },
  {
    name: 'a loader that offers no engine the build can use',
    beside: ['WebView2Loader.dll'],
    reason: /^the web view cannot be made: this build has no binding to the web view engine$/,
  },
];

describe('halvorine.exe without a web view runtime', () => {
  for (const { name, beside, reason } of cases) {
    test(name, async () => {
      const folder = scratch('fatal');
      const [exe] = copyInto(folder, product(), ...beside.map((file) => join(process.env.HALVORINE_WIN32_BIN, file)));
      const grabber = await ScreenGrabber.open(x11.display);
      grabber.watchMaps();
      let exit;
      let app;
      try {
        app = start(exe);
        exit = await app.waitExit(30000);
        // Anything it had mapped would have been reported by now.
        await grabber.grab({ x: 0, y: 0, width: 1, height: 1 });
      } finally {
        grabber.close();
        await app?.stop();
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
      const seen = await checkExe(program('exit_status'), [windowsPath(exe)]);
      assert.equal(seen.trim(), FAIL_FAST_CODE);
    });
  }
});
