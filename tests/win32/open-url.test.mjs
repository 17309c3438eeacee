// The platform's URL hand-over on Windows: the shell's open operation with the URL as one
// UTF-16 string. A stand-in handler (url_recorder.exe) is registered for a URL scheme of its
// own in the private Wine prefix and records the command line it is started with, exactly as
// the system gave it; open_url_probe.exe reads the URLs from files, so nothing but the
// operation under test stands between the test and the handler.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { waitFor } from '../e2e/lib/process.mjs';
import { checkExe, copyInto, program, scratch, windowsPath } from './lib/wine.mjs';

const SCHEME = 'halvorine-test';
const folder = scratch('open-url');
const [recorder] = copyInto(folder, program('url_recorder'));
const recorderPath = windowsPath(recorder);
// Written only if some shell ran what these URLs hold.
const dollar = join(folder, 'dollar');
const tick = join(folder, 'tick');

const reaches = [
  { url: `${SCHEME}:plain`, shows: 'a plain URL' },
  { url: `${SCHEME}://host/a b/"quoted" 'single'?q=1&r=2`, shows: 'spaces and quotes stay in one URL' },
  { url: `${SCHEME}:$(touch ${dollar})`, shows: 'no shell expands $()' },
  { url: `${SCHEME}:\`touch ${tick}\``, shows: 'no shell runs backticks' },
  // Wine's shell expands %NAME% in what it opens when NAME is set, which Windows does only when
  // asked to (SEE_MASK_DOENVSUBST): the variable here is one that no environment sets.
  { url: `${SCHEME}:a&b|c^d%25%NO_SUCH_VARIABLE%<e>f;g`, shows: 'no command interpreter splits on & | ^ % < > ;' },
  { url: `${SCHEME}:grüße/日本語/😀`, shows: 'non-ASCII, outside the BMP too, arrives unchanged' },
];

// The shell's open operation would run these, not open them as URLs.
const refused = [
  { url: recorderPath, shows: 'a program by its path' },
  { url: `file:///${recorderPath.replaceAll('\\', '/')}`, shows: 'a program by a file URL' },
  { url: '\\\\localhost\\share\\url_recorder.exe', shows: 'a network path' },
  { url: 'shell:AppsFolder', shows: 'the shell\'s own namespace' },
  { url: '', shows: 'the empty string (the working folder, for the shell)' },
];

// The command lines the handler recorded, one for each time it was started.
function recorded() {
  return readdirSync(folder)
    .filter((name) => /^received-\d+\.utf16$/.test(name))
    .map((name) => readFileSync(join(folder, name)).toString('utf16le'));
}

// Hands every URL to the operation in one run of the probe; returns its line for each.
async function openAll(urls, name) {
  const files = urls.map((url, i) => {
    const file = join(folder, `${name}-${i}.txt`);
    writeFileSync(file, url, 'utf8');
    return windowsPath(file);
  });
  const out = await checkExe(program('open_url_probe'), files);
  return out.split('\n').map((line) => line.replace(/\r$/, '')).filter(Boolean);
}

describe('opening a URL with the desktop\'s handler', () => {
  let results;

  before(async () => {
    // Wine's HKEY_CLASSES_ROOT, where the shell looks for URL schemes.
    const key = `HKCR\\${SCHEME}`;
    await checkExe('reg', ['add', key, '/ve', '/d', 'URL:Halvorine test', '/f']);
    await checkExe('reg', ['add', key, '/v', 'URL Protocol', '/d', '', '/f']);
    await checkExe('reg', ['add', `${key}\\shell\\open\\command`, '/ve', '/d', `"${recorderPath}" "%1"`, '/f']);
    const refusedAnswers = await openAll(refused.map((row) => row.url), 'refused');
    // A handler started by mistake would have recorded by now.
    await sleep(2000);
    const strayRecords = recorded();
    const reachedAnswers = await openAll(reaches.map((row) => row.url), 'reaches');
    await waitFor('the handler to record every launch', () => recorded().length >= reaches.length, {
      timeoutMs: 30000,
    }).catch(() => {});
    results = { refusedAnswers, strayRecords, reachedAnswers, records: recorded() };
  });

  test('hands each URL over as one string, byte for byte', async (t) => {
    for (const [i, { url, shows }] of reaches.entries()) {
      await t.test(shows, () => {
        assert.equal(results.reachedAnswers[i], 'opened');
        const want = `"${recorderPath}" "${url}"`;
        assert.ok(results.records.includes(want), `no launch with ${JSON.stringify(want)} among\n${results.records.join('\n')}`);
      });
    }
    assert.equal(results.records.length, reaches.length, 'the handler ran once for each URL');
    assert.ok(!existsSync(dollar) && !existsSync(tick), 'nothing in the URLs was run');
  });

  test('refuses what is not a URL for a scheme\'s handler', async (t) => {
    for (const [i, { shows }] of refused.entries()) {
      await t.test(shows, () => {
        assert.match(results.refusedAnswers[i] ?? '', /^refused: not a URL that may be opened:/);
      });
    }
    assert.deepEqual(results.strayRecords, [], 'nothing was started');
  });
});
