// A fake default handler for web, mail and phone URLs in a private home, which records what the
// program hands to the system instead of opening a browser.
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const DESKTOP_ID = 'halvorine-e2e-url-recorder.desktop';
const SCHEMES = ['http', 'https', 'mailto', 'tel'];

// Installs the handler under home's XDG data and config dirs (the ones the program is started
// with) and returns a reader of what it received: one argv array per launch.
export function installUrlHandler(home) {
  const dataHome = join(home, '.local/share');
  const configHome = join(home, '.config');
  const record = join(home, 'opened-urls.jsonl');
  const recorder = join(home, 'url-recorder.cjs');
  mkdirSync(join(dataHome, 'applications'), { recursive: true });
  mkdirSync(configHome, { recursive: true });

  // Each launch appends its arguments exactly as received: the URL must arrive as one
  // argument, untouched by any shell.
  writeFileSync(
    recorder,
    `#!${process.execPath}\n` +
      `require('node:fs').appendFileSync(${JSON.stringify(record)}, JSON.stringify(process.argv.slice(2)) + '\\n');\n`,
  );
  chmodSync(recorder, 0o755);
  writeFileSync(
    join(dataHome, 'applications', DESKTOP_ID),
    [
      '[Desktop Entry]',
      'Type=Application',
      'Name=URL recorder',
      `Exec=${recorder} %u`,
      'NoDisplay=true',
      `MimeType=${SCHEMES.map((s) => `x-scheme-handler/${s};`).join('')}`,
      '',
    ].join('\n'),
  );
  writeFileSync(
    join(configHome, 'mimeapps.list'),
    ['[Default Applications]', ...SCHEMES.map((s) => `x-scheme-handler/${s}=${DESKTOP_ID}`), ''].join('\n'),
  );
  return () => (existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l)) : []);
}
