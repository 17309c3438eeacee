// The document scripts that halvorine.exe registers with the engine, taken from the stand-in's
// record of a real start, run in Chromium as the engine runs them: in every frame, before the
// page's own script, with a channel to the host in place of window.chrome.webview. The
// stand-in runs no script; this shows what they do: the bridge exists in the top-level document
// only, calls go out in core's framing with the document's origin in front, and each answer
// reaches the call of its id, whatever the order the answers come in.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch } from '../page/harness.mjs';
import { copyInto, product, scratch, start, windowsPath } from './lib/wine.mjs';

const LOCAL = 'http://app.localhost';
const REMOTE = 'https://remote.test';

// Starts halvorine.exe on the stand-in, closes it once its page has loaded, and returns the
// scripts it added, in the order it added them.
async function registeredScripts() {
  const folder = scratch('page-scripts');
  const [exe] = copyInto(folder, product(), process.env.HALVORINE_STANDIN);
  writeFileSync(join(folder, 'start.scenario'), 'await navigation-completed\nclose-parent\n');
  const record = join(folder, 'standin.record');
  const app = start(exe, [], {
    env: {
      ...process.env,
      HALVORINE_STANDIN_SCENARIO: windowsPath(join(folder, 'start.scenario')),
      HALVORINE_STANDIN_LOG: windowsPath(record),
    },
  });
  const exit = await app.waitExit(60000);
  await app.stop();
  assert.equal(exit?.code, 0, app.describe());
  return readFileSync(record, 'utf8').split('\n')
    .filter((line) => line.startsWith('call ICoreWebView2::AddScriptToExecuteOnDocumentCreated '))
    .map((line) => JSON.parse(/ script=(".*")$/.exec(line)[1]));
}

// In every frame, first: the engine's channel to the host, recording what is posted on it.
function channel() {
  const listeners = [];
  window.__posted = [];
  window.__answer = (text) => listeners.forEach((listener) => listener({ data: text }));
  window.__listeners = () => listeners.length;
  window.chrome = {
    webview: {
      postMessage(message) { window.__posted.push(message); },
      addEventListener(type, listener) { if (type === 'message') listeners.push(listener); },
    },
  };
}

const page = (body) => `<!DOCTYPE html><html><head><meta charset="UTF-8"></head><body>${body}</body></html>`;

describe('the document scripts halvorine.exe registers, in Chromium', () => {
  let browser;
  let tab;

  before(async () => {
    const scripts = await registeredScripts();
    assert.equal(scripts.length, 3, 'the bridge\'s script half, the bridge object and the opener\'s script');
    browser = await launch();
    const context = await browser.newContext();
    await context.route('**/*', (route) => {
      const url = route.request().url();
      const body = url.startsWith(LOCAL) ? page(`<iframe src="${REMOTE}/"></iframe>`) : page('remote');
      return route.fulfill({ status: 200, contentType: 'text/html', body });
    });
    await context.addInitScript(channel);
    for (const script of scripts) await context.addInitScript({ content: script });
    tab = await context.newPage();
    // The load event waits for the frame's own.
    await tab.goto(`${LOCAL}/index.html`);
  });

  after(() => browser?.close());

  test('the top-level document has the bridge; the remote application\'s frame has nothing of it', async () => {
    assert.equal(await tab.evaluate(() => typeof window.bridge?.invoke), 'function');
    assert.equal(await tab.evaluate(() => window.__listeners()), 1, 'the script half listens on the channel');
    const frame = tab.frames().find((each) => each.url().startsWith(REMOTE));
    assert.ok(frame, 'the remote frame loaded');
    assert.deepEqual(await frame.evaluate(() => [typeof window.bridge, window.__listeners(), window.__posted.length]),
      ['undefined', 0, 0]);
  });

  test('calls carry the document\'s origin and an id; answers reach their own calls in any order', async () => {
    const outcome = await tab.evaluate(async () => {
      const settled = [];
      const first = window.bridge.invoke('first').then((value) => ['resolved', value], (error) => ['rejected', error]);
      const second = window.bridge.invoke('second', { a: 1 }).then((value) => ['resolved', value], (error) => ['rejected', error]);
      const posted = [...window.__posted];
      // An answer to no call of ours is dropped; then the answers, the second one first.
      window.__answer('99:1:"stray"');
      window.__answer('2:1:"for the second"');
      window.__answer('1:0:"Command first not found"');
      settled.push(await first, await second);
      return { posted, settled };
    });
    assert.deepEqual(outcome.posted, [
      `${LOCAL}\n1:{"cmd":"first","args":{}}`,
      `${LOCAL}\n2:{"cmd":"second","args":{"a":1}}`,
    ]);
    assert.deepEqual(outcome.settled, [['rejected', 'Command first not found'], ['resolved', 'for the second']]);
  });
});

// A plugin's page script as halvorine.exe registers it: the wrapper taken from the record of a
// real start, around a script with what a wrapper must not change (a leading "use strict",
// top-level const, let and class), and a second one after it that uses them.
describe('a plugin\'s page script, wrapped as halvorine.exe wraps document scripts, in Chromium', () => {
  let browser;
  let tab;

  const plugin = [
    '"use strict";',
    'const pluginGreeting = "hello";',
    'let pluginCount = 1;',
    'class PluginThing {}',
    'window.__pluginStrict = (function () { return this === undefined; })();',
  ].join('\n');
  const later = 'window.__seenByLater = [typeof pluginGreeting, typeof PluginThing, ++pluginCount];';

  before(async () => {
    const scripts = await registeredScripts();
    // The wrapper holds the script it runs as one string literal, its only argument.
    const wrapped = /^([\s\S]*\}\)\()("(?:[^"\\]|\\[\s\S])*")(\);\n)$/.exec(scripts.at(-1));
    assert.ok(wrapped, `a wrapper around one string: ${scripts.at(-1).slice(0, 200)}`);
    const wrap = (script) => wrapped[1] + JSON.stringify(script) + wrapped[3];
    assert.equal(JSON.parse(wrapped[2]).length > 0, true);
    browser = await launch();
    const context = await browser.newContext();
    await context.route('**/*', (route) => {
      const url = route.request().url();
      const body = url.startsWith(LOCAL)
        ? page(`<script>window.__pageSees = typeof pluginGreeting;</script><iframe src="${REMOTE}/"></iframe>`)
        // The remote application declaring the same name: it would fail if the plugin's
        // declarations had reached its frame.
        : page('<script>const pluginGreeting = "remote"; window.__own = pluginGreeting;</script>');
      return route.fulfill({ status: 200, contentType: 'text/html', body });
    });
    await context.addInitScript({ content: wrap(plugin) });
    await context.addInitScript({ content: wrap(later) });
    tab = await context.newPage();
    await tab.goto(`${LOCAL}/index.html`);
  });

  after(() => browser?.close());

  test('keeps "use strict" and its top-level declarations for the scripts after it and the page', async () => {
    assert.deepEqual(await tab.evaluate(() => [window.__pluginStrict, window.__seenByLater, window.__pageSees,
      typeof pluginGreeting, Object.hasOwn(window, 'pluginGreeting')]),
    [true, ['string', 'function', 2], 'string', 'string', false],
    'strict; const, let and class are global lexical declarations, not properties of window');
  });

  test('leaves a frame of another origin untouched: nothing of it is run or declared there', async () => {
    const frame = tab.frames().find((each) => each.url().startsWith(REMOTE));
    assert.ok(frame, 'the remote frame loaded');
    assert.deepEqual(await frame.evaluate(() => [window.__own, window.__pluginStrict, window.__seenByLater]),
      ['remote', undefined, undefined]);
  });
});
