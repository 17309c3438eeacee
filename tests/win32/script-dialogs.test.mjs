// The script dialogs halvorine.exe shows itself on the stand-in engine (standin/README.md), seen
// and answered from outside with dialog_remote.exe as a user would: alert and confirm in the
// system's message box, prompt in a dialog of the window's own. Each is titled with the
// application's name, and the remote application's origin for its own dialogs, never a page's
// address; it is owned by the window, whose thread keeps answering while it shows; the page
// gets what the user chose. The dialogs the window refuses: scenarios/script-dialogs.scenario.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { GiveUp, waitFor } from '../e2e/lib/process.mjs';
import { TITLE, copyInto, product, program, runExe, checkExe, scratch, start, windowsPath, x11 } from './lib/wine.mjs';

const LOCAL = 'http://app.localhost';
const REMOTE = process.env.HALVORINE_REMOTE_ORIGIN;
if (!REMOTE) throw new Error('HALVORINE_REMOTE_ORIGIN names the remote application of this build');

// Runs halvorine.exe in a folder of its own with the stand-in beside it, playing `steps`.
function launch(steps) {
  const folder = scratch('script-dialogs');
  const [exe] = copyInto(folder, product(), process.env.HALVORINE_STANDIN);
  writeFileSync(join(folder, 'test.scenario'), `${steps.join('\n')}\n`);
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
    record: () => (existsSync(record) ? readFileSync(record, 'utf8').split('\n') : []),
  };
}

const dialogLine = (kind, uri, message, defaultText) =>
  `script-dialog ${kind} ${uri} ${JSON.stringify(message)}${defaultText === undefined ? '' : ` ${JSON.stringify(defaultText)}`}`;

async function shownDialogs() {
  const { code, stdout } = await runExe(program('dialog_remote'), ['show']);
  assert.equal(code, 0);
  return stdout.split('\n').map((line) => line.trim()).filter(Boolean).map((line) => JSON.parse(line));
}

const outcomes = (run) => run.record().filter((line) => line.startsWith('script-dialog-outcome '));

describe('script dialogs halvorine.exe shows', () => {
  // Each row: the dialog a document opens, what the user does, what the window shows and what
  // the page gets.
  const cases = [
    {
      what: 'an alert of the loader page, titled with the application\'s name',
      kind: 'alert', uri: `${LOCAL}/index.html`, message: 'Saved.',
      title: TITLE, press: 'ok', pageGets: 'accepted=true page_gets=undefined',
    },
    {
      what: 'a confirm of the remote application, titled with its origin, confirmed',
      kind: 'confirm', uri: `${REMOTE}/drafts/7`, message: 'Discard the draft?',
      title: `${TITLE} \u2014 ${REMOTE}`, press: 'ok', pageGets: 'accepted=true page_gets=true',
    },
    {
      what: 'the same confirm, cancelled',
      kind: 'confirm', uri: `${REMOTE}/drafts/7`, message: 'Discard the draft?',
      title: `${TITLE} \u2014 ${REMOTE}`, press: 'cancel', pageGets: 'accepted=false page_gets=false',
    },
    {
      what: 'a prompt of the remote application: its field holds the default, the page gets what was typed',
      kind: 'prompt', uri: `${REMOTE}/profile`, message: 'Your name?', defaultText: 'Ada',
      title: `${TITLE} \u2014 ${REMOTE}`, press: 'ok', type: 'Gr\u00e2ce \u65e5',
      pageGets: 'accepted=true page_gets="Gr\u00e2ce \u65e5"',
    },
    {
      what: 'the same prompt, cancelled: the page gets null',
      kind: 'prompt', uri: `${REMOTE}/profile`, message: 'Your name?', defaultText: 'Ada',
      title: `${TITLE} \u2014 ${REMOTE}`, press: 'cancel', pageGets: 'accepted=false page_gets=null',
    },
  ];

  test('each is the window\'s own, shown to the user, and the page gets the answer', async () => {
    const steps = ['await navigation-completed'];
    for (const c of cases) steps.push(dialogLine(c.kind, c.uri, c.message, c.defaultText), 'await dialog 60000');
    steps.push('close-parent');
    const run = launch(steps);
    try {
      await waitFor('halvorine.exe\'s window', async () => {
        if (!run.app.running) throw new GiveUp(`halvorine.exe ended\n${run.app.describe()}`);
        return (await x11.windowsTitled(TITLE, { visible: true })).length === 1;
      }, { timeoutMs: 30000 });
      for (const [index, c] of cases.entries()) {
        const [dialog] = await waitFor(`the dialog of "${c.what}"`, async () => {
          if (!run.app.running) throw new GiveUp(`halvorine.exe ended\n${run.app.describe()}`);
          const shown = await shownDialogs();
          return shown.length > 0 ? shown : null;
        }, { timeoutMs: 30000, intervalMs: 200 });
        assert.equal(dialog.title, c.title, c.what);
        assert.ok(dialog.controls.some((control) => control.text === c.message),
          `${c.what}: the message is shown: ${JSON.stringify(dialog.controls)}`);
        if (c.kind === 'prompt') {
          assert.ok(dialog.controls.some((control) => /^edit$/i.test(control.class) && control.text === c.defaultText),
            `${c.what}: the field holds the default: ${JSON.stringify(dialog.controls)}`);
        }
        assert.equal(dialog.owner, TITLE, `${c.what}: owned by the window`);
        assert.equal(dialog.owner_answers, true, `${c.what}: the window's thread answers while the dialog shows`);
        assert.equal(outcomes(run).length, index, `${c.what}: the page waits for the answer`);
        const answer = ['answer', c.press];
        if (c.type !== undefined) {
          const typed = join(run.folder, 'typed.txt');
          writeFileSync(typed, c.type, 'utf8');
          answer.push(windowsPath(typed));
        }
        await checkExe(program('dialog_remote'), answer);
        const outcome = await waitFor(`the page's answer to "${c.what}"`, () => outcomes(run)[index], { timeoutMs: 20000 });
        assert.equal(outcome, `script-dialog-outcome kind=${c.kind} engine_dialog=false ${c.pageGets}`, c.what);
      }
      const exit = await run.app.waitExit(30000);
      assert.equal(exit?.code, 0, run.app.describe());
    } finally {
      await run.app.stop();
    }
  });

  test('a dialog asked for while one shows is refused at once; the first still waits for the user', async () => {
    const run = launch([
      'await navigation-completed',
      dialogLine('alert', `${REMOTE}/`, 'First'),
      dialogLine('alert', `${REMOTE}/`, 'Second'),
      'await dialog 60000',
      'await dialog 60000',
      'close-parent',
    ]);
    try {
      const [dialog] = await waitFor('the first dialog', async () => {
        if (!run.app.running) throw new GiveUp(`halvorine.exe ended\n${run.app.describe()}`);
        const shown = await shownDialogs();
        return shown.length > 0 ? shown : null;
      }, { timeoutMs: 30000, intervalMs: 200 });
      assert.ok(dialog.controls.some((control) => control.text === 'First'), JSON.stringify(dialog));
      await waitFor('the second dialog\'s refusal', () => outcomes(run).length === 1, { timeoutMs: 20000 });
      assert.deepEqual(outcomes(run), ['script-dialog-outcome kind=alert engine_dialog=false accepted=false page_gets=undefined']);
      assert.equal((await shownDialogs()).length, 1, 'only the first shows');
      await checkExe(program('dialog_remote'), ['answer', 'ok']);
      await waitFor('the first dialog\'s answer', () => outcomes(run).length === 2, { timeoutMs: 20000 });
      assert.equal(outcomes(run)[1], 'script-dialog-outcome kind=alert engine_dialog=false accepted=true page_gets=undefined');
      assert.equal((await run.app.waitExit(30000))?.code, 0, run.app.describe());
    } finally {
      await run.app.stop();
    }
  });
});
