// The real halvorine.exe with the stand-in engine beside it (standin/README.md), observed from
// X11: the window commands that frame messages turn into, invoked through the bridge from the
// loader page's origin, act on the window; a new window the page asks for reaches the desktop's
// handler only when the opener's scope allows its URL. The scenario waits for files the test
// makes, so each step follows what the test has seen, not a clock.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { GiveUp, waitFor } from '../e2e/lib/process.mjs';
import { TITLE, checkExe, copyInto, product, program, scratch, start, windowsPath, x11 } from './lib/wine.mjs';

const LOCAL = 'http://app.localhost';
const PAGE = `${LOCAL}/index.html`;

// A bridge call as the script half posts it from the loader page, as a scenario line.
const call = (id, command) =>
  `message ${PAGE} ${JSON.stringify(`${LOCAL}\n${id}:${JSON.stringify({ cmd: command })}`)}`;

// Runs halvorine.exe in a folder of its own with the stand-in beside it and the scenario that
// steps(go) makes, where go(name) is a step that waits for the test's signal `name`.
function launch(steps) {
  const folder = scratch('web-view');
  const [exe] = copyInto(folder, product(), process.env.HALVORINE_STANDIN);
  const go = (name) => `await-file ${windowsPath(join(folder, name))}`;
  writeFileSync(join(folder, 'test.scenario'), `${steps(go).join('\n')}\n`);
  const record = join(folder, 'standin.record');
  const app = start(exe, [], {
    env: {
      ...process.env,
      HALVORINE_STANDIN_SCENARIO: windowsPath(join(folder, 'test.scenario')),
      HALVORINE_STANDIN_LOG: windowsPath(record),
    },
  });
  return {
    app,
    folder,
    signal: (name) => writeFileSync(join(folder, name), ''),
    record: () => (existsSync(record) ? readFileSync(record, 'utf8').split('\n') : []),
    async window() {
      return waitFor('halvorine.exe\'s window to be mapped', async () => {
        if (!app.running) throw new GiveUp(`halvorine.exe ended\n${app.describe()}`);
        const ids = await x11.windowsTitled(TITLE, { visible: true });
        return ids.length === 1 ? ids[0] : null;
      }, { timeoutMs: 30000, intervalMs: 50 });
    },
  };
}

const answers = (lines) =>
  lines.filter((line) => line.startsWith('call ICoreWebView2::PostWebMessageAsString'))
    .map((line) => JSON.parse(/ message=(".*")$/.exec(line)[1]));

describe('halvorine.exe on the stand-in engine', () => {
  test('close_app from the loader page: answered, the window goes and the program ends with 0', async () => {
    const run = launch((go) => ['await navigation-completed', go('go'), call(1, 'close_app')]);
    try {
      const id = await run.window();
      assert.equal((await x11.describe(id)).wmState, 'Normal');
      run.signal('go');
      const exit = await run.app.waitExit(30000);
      assert.deepEqual({ code: exit?.code, signal: exit?.signal }, { code: 0, signal: null }, run.app.describe());
      assert.deepEqual(await x11.windowsTitled(TITLE), [], 'no window is left');
      assert.deepEqual(answers(run.record()), ['1:1:null']);
      assert.ok(run.record().includes('call ICoreWebView2Controller::Close'), 'the engine let go of the window');
    } finally {
      await run.app.stop();
    }
  });

  test('minimize_app from the loader page makes the window iconic, and it stays running', async () => {
    const run = launch((go) => [
      'await navigation-completed', go('go'), call(1, 'minimize_app'), 'await post', go('done'), 'close-parent',
    ]);
    try {
      const id = await run.window();
      run.signal('go');
      await waitFor('WM_STATE Iconic', async () => (await x11.describe(id)).wmState === 'Iconic', { timeoutMs: 10000 });
      assert.ok(run.app.running);
      assert.deepEqual(answers(run.record()), ['1:1:null']);
      run.signal('done');
      const exit = await run.app.waitExit(30000);
      assert.equal(exit?.code, 0, run.app.describe());
    } finally {
      await run.app.stop();
    }
  });

  test('a new window or a top-level navigation shows nothing in the window; its URL reaches the desktop only if the opener allows it', async () => {
    const run = launch((go) => [
      'await navigation-completed',
      go('start'),
      // Outside the opener's scope: a scheme with a handler of its own, and a program's path.
      'new-window halvorine-test:refused',
      'new-window file:///C:/windows/system32/notepad.exe',
      // In scope: the desktop's handler for https gets it.
      'new-window https://elsewhere.example/help?topic=a&b=c',
      // The page takes the window's top-level document elsewhere: it stays, the URL leaves.
      'navigate https://elsewhere.example/top',
      'await navigation-completed',
      go('done'),
      'close-parent',
    ]);
    // The recorder stands in for the browser and for the test scheme's handler alike.
    const [recorder] = copyInto(run.folder, program('url_recorder'));
    for (const scheme of ['https', 'halvorine-test']) {
      await checkExe('reg', ['add', `HKCR\\${scheme}`, '/v', 'URL Protocol', '/d', '', '/f']);
      await checkExe('reg', ['add', `HKCR\\${scheme}\\shell\\open\\command`, '/ve', '/d', `"${windowsPath(recorder)}" "%1"`, '/f']);
    }
    try {
      await run.window();
      run.signal('start');
      const received = () => readdirSync(run.folder).filter((name) => /^received-\d+\.utf16$/.test(name))
        .map((name) => readFileSync(join(run.folder, name)).toString('utf16le'));
      // The refused ones came first: had either been handed over, its handler would be on record.
      const got = await waitFor('the handler to be started twice', () => (received().length > 1 ? received() : null), { timeoutMs: 30000 });
      assert.deepEqual(got.map((line) => /"([^"]*)"$/.exec(line)?.[1]).sort(),
        ['https://elsewhere.example/help?topic=a&b=c', 'https://elsewhere.example/top'],
        `the two URLs in scope reached a handler, once each: ${JSON.stringify(got)}`);
      assert.ok(run.record().some((line) => /^navigation-cancelled /.test(line)), 'the top-level navigation was turned down');
      const outcomes = run.record().filter((line) => line.startsWith('new-window-outcome'));
      assert.deepEqual(outcomes, Array(3).fill('new-window-outcome handled=true new_window=false engine_opens_popup=false'));
      run.signal('done');
      assert.equal((await run.app.waitExit(30000))?.code, 0, run.app.describe());
      assert.equal(received().length, 2);
    } finally {
      await run.app.stop();
    }
  });
});
