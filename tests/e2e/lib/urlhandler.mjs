// Fake URL handlers in a private home, which record what the program hands to the system instead
// of opening a browser: one for web, mail and phone URLs, and one of its own for each further
// scheme a test asks for.
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const WEB_SCHEMES = ['http', 'https', 'mailto', 'tel'];

// Each launch appends one line: its arguments as node decoded them, and the same arguments as
// raw bytes (hex) from /proc/self/cmdline, since a URL must arrive byte for byte as one argument,
// untouched by any shell. The kernel runs a script with a #! line as "node script args...", so
// the arguments start at the third entry.
function recorderSource(record) {
  return (
    `#!${process.execPath}\n` +
    `const fs = require('node:fs');\n` +
    `const raw = fs.readFileSync('/proc/self/cmdline');\n` +
    `const parts = [];\n` +
    `for (let from = 0; from < raw.length; ) {\n` +
    `  const end = raw.indexOf(0, from);\n` +
    `  const to = end < 0 ? raw.length : end;\n` +
    `  parts.push(raw.subarray(from, to).toString('hex'));\n` +
    `  from = to + 1;\n` +
    `}\n` +
    `fs.appendFileSync(${JSON.stringify(record)}, JSON.stringify({ argv: process.argv.slice(2), raw: parts.slice(2) }) + '\\n');\n`
  );
}

function readLaunches(record) {
  if (!existsSync(record)) return [];
  return readFileSync(record, 'utf8')
    .split('\n')
    .filter(Boolean)
    .map((line) => {
      const { argv, raw } = JSON.parse(line);
      return { argv, raw: raw.map((hex) => Buffer.from(hex, 'hex')) };
    });
}

// Installs the handlers under home's XDG data and config dirs (the ones the program is started
// with). Returns one reader per handler, "web" for the web, mail and phone one and the scheme's
// name for each of customSchemes; a reader gives one { argv, raw } per launch, in order.
export function installUrlHandlers(home, { customSchemes = [] } = {}) {
  const dataHome = join(home, '.local/share');
  const configHome = join(home, '.config');
  mkdirSync(join(dataHome, 'applications'), { recursive: true });
  mkdirSync(configHome, { recursive: true });
  const handlers = [
    { name: 'web', schemes: WEB_SCHEMES },
    ...customSchemes.map((scheme) => ({ name: scheme, schemes: [scheme] })),
  ];
  const readers = {};
  const defaults = [];
  for (const { name, schemes } of handlers) {
    const desktopId = name === 'web' ? 'halvorine-e2e-url-recorder.desktop' : `halvorine-e2e-${name}-recorder.desktop`;
    const record = join(home, name === 'web' ? 'opened-urls.jsonl' : `opened-${name}.jsonl`);
    const recorder = join(home, name === 'web' ? 'url-recorder.cjs' : `${name}-recorder.cjs`);
    writeFileSync(recorder, recorderSource(record));
    chmodSync(recorder, 0o755);
    writeFileSync(
      join(dataHome, 'applications', desktopId),
      [
        '[Desktop Entry]',
        'Type=Application',
        `Name=URL recorder (${name})`,
        `Exec=${recorder} %u`,
        'NoDisplay=true',
        `MimeType=${schemes.map((s) => `x-scheme-handler/${s};`).join('')}`,
        '',
      ].join('\n'),
    );
    defaults.push(...schemes.map((s) => `x-scheme-handler/${s}=${desktopId}`));
    readers[name] = () => readLaunches(record);
  }
  writeFileSync(join(configHome, 'mimeapps.list'), ['[Default Applications]', ...defaults, ''].join('\n'));
  return readers;
}

// The web, mail and phone handler alone; the reader gives the argv of each launch.
export function installUrlHandler(home) {
  const { web } = installUrlHandlers(home);
  return () => web().map((launch) => launch.argv);
}
