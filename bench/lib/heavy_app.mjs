// A heavier stand-in for the remote application, served by the TLS fixture for the benchmarks
// only: three pages, each with its own script and images beside a script all of them share,
// about 2 MB in all. The first page (the frame's own address) goes on to the second and the
// second to the third, as an application moves between its views; the third reports that the
// sequence is done, then reloads itself a few times, from the HTTP cache as far as the engine
// takes it.
//
// Everything is generated at start from a fixed seed, so every run serves the same bytes.
import { createHash } from 'node:crypto';
import { deflateSync } from 'node:zlib';
import { SHELL_ORIGIN } from '../../tests/e2e/lib/fixture.mjs';

export const PAGES = 3;
// One reload alone is too short to time on a busy machine; the benchmark takes their median.
export const RELOADS = 3;
const IMAGES_PER_PAGE = 2;
const IMAGE_SIZE = { width: 320, height: 240 };
const SHARED_SCRIPT_FUNCTIONS = 1600; // about 400 kB
const PAGE_SCRIPT_FUNCTIONS = 400; // about 100 kB each

// The route the pages report their progress to: ?step=done, then ?step=reloading&n=… and
// ?step=reloaded&n=… for each reload.
export const REPORT_PATH = '/__fixture/heavy';

// xorshift32: the same numbers on every run.
function numbers(seed) {
  let state = seed >>> 0 || 1;
  return () => {
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    return state;
  };
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// An RGB picture: a gradient under fine noise, which deflate can hardly shrink, like a photo.
function png(seed, { width, height }) {
  const next = numbers(seed);
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0, at = 0; y < height; y++) {
    rows[at++] = 0; // filter: none
    for (let x = 0; x < width; x++) {
      const noise = next();
      rows[at++] = ((x * 255) / width + (noise & 0x3f)) & 0xff;
      rows[at++] = ((y * 255) / height + ((noise >>> 8) & 0x3f)) & 0xff;
      rows[at++] = (seed * 40 + ((noise >>> 16) & 0x7f)) & 0xff;
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8 bits, RGB, deflate, no filter method, no interlace
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// Script that an application's bundle might hold: many small functions, each with a table of
// constants, all of which the engine must parse; the page then runs a share of them.
function script(namespace, seed, count) {
  const next = numbers(seed);
  const lines = [`'use strict';`, `var ${namespace} = {};`];
  for (let i = 0; i < count; i++) {
    const table = Array.from({ length: 12 }, () => next() % 100000).join(', ');
    const label = next().toString(36);
    lines.push(
      `${namespace}.f${i} = function (input, step) {`,
      `  var table = [${table}];`,
      `  var total = ${i};`,
      `  for (var k = 0; k < table.length; k++) total = (total * 31 + table[k] + step + input.length) | 0;`,
      `  return { name: '${label}-' + total.toString(16), value: total ^ ${next() % 65536} };`,
      `};`,
    );
  }
  return `${lines.join('\n')}\n`;
}

function page(number) {
  const images = Array.from({ length: IMAGES_PER_PAGE }, (_, k) => `<img src="/heavy/image-${number}-${k}.png" alt="">`).join('');
  const next = number < PAGES ? `/heavy/page-${number + 1}` : null;
  return `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Heavy application, view ${number}</title>
<style>
html, body { margin: 0; height: 100%; background: #2aa05a; font: 12px sans-serif; color: #fff; overflow: hidden; }
#list { display: grid; grid-template-columns: repeat(6, 1fr); gap: 2px; }
img { width: 160px; height: 120px; }
</style>
<script src="/heavy/shared.js"></script>
<script src="/heavy/view-${number}.js"></script>
</head><body>${images}<div id="list"></div><script>
'use strict';
function heavyReport(step, n) {
  fetch('${REPORT_PATH}?step=' + step + '&n=' + (n || 0) + '&view=${number}', { method: 'POST', keepalive: true });
}
window.addEventListener('error', function (event) { heavyReport('error:' + encodeURIComponent(event.message)); });
// Run a share of both scripts and lay out what they give, as a view shows its data.
var list = document.getElementById('list');
var rows = [];
for (var i = 0; i < ${PAGE_SCRIPT_FUNCTIONS}; i++) {
  var shared = Shared['f' + ((i * 7) % ${SHARED_SCRIPT_FUNCTIONS})]('view-${number}', i);
  var own = View${number}['f' + i](shared.name, shared.value);
  rows.push('<div>' + own.name + '</div>');
}
list.innerHTML = rows.join('');
window.addEventListener('load', function () {
  // After layout of what was just added, not before it.
  requestAnimationFrame(function () {
    setTimeout(function () {
${
  next
    ? `      location.href = '${next}';`
    : `      // The frame's name outlives its reloads: it counts them.
      var entry = performance.getEntriesByType('navigation')[0];
      var reloads = entry && entry.type === 'reload' ? Number(window.name.slice('reload-'.length)) : 0;
      if (reloads) heavyReport('reloaded', reloads);
      else heavyReport('done');
      if (reloads < ${RELOADS}) {
        window.name = 'reload-' + (reloads + 1);
        heavyReport('reloading', reloads + 1);
        location.reload();
      }`
}
    }, 0);
  });
});
</script></body></html>
`;
}

function build() {
  const files = new Map();
  const add = (path, type, body, cache) => {
    const bytes = Buffer.from(body);
    const etag = `"${createHash('sha256').update(bytes).digest('hex').slice(0, 16)}"`;
    files.set(path, { type, bytes, etag, cache });
  };
  // Views are revalidated, as an application's HTML usually is; its scripts and images are kept.
  const kept = 'max-age=3600';
  add('/heavy/shared.js', 'text/javascript', script('Shared', 1, SHARED_SCRIPT_FUNCTIONS), kept);
  for (let number = 1; number <= PAGES; number++) {
    add(`/heavy/view-${number}.js`, 'text/javascript', script(`View${number}`, 100 + number, PAGE_SCRIPT_FUNCTIONS), kept);
    for (let k = 0; k < IMAGES_PER_PAGE; k++)
      add(`/heavy/image-${number}-${k}.png`, 'image/png', png(number * 10 + k + 1, IMAGE_SIZE), kept);
    add(`/heavy/page-${number}`, 'text/html; charset=utf-8', page(number), 'no-cache');
  }
  return files;
}

export class HeavyApp {
  constructor() {
    this.files = build();
    // While on, the frame's own address is the first view instead of the e2e tests' page.
    this.active = false;
  }

  // Bytes of script and images, the figure the benchmark states.
  get assetBytes() {
    let total = 0;
    for (const [path, file] of this.files) if (!path.startsWith('/heavy/page-')) total += file.bytes.length;
    return total;
  }

  // A fixture route handler: true when it answered the request.
  handle(req, res, url) {
    if (req.method === 'POST' && url.pathname === REPORT_PATH) {
      res.writeHead(204, { 'Cache-Control': 'no-store' }).end();
      return true;
    }
    if (req.method !== 'GET') return false;
    const path = this.active && url.pathname === '/' ? '/heavy/page-1' : url.pathname;
    const file = this.files.get(path);
    if (!file) return false;
    const headers = { 'Cache-Control': file.cache, ETag: file.etag };
    if (file.type.startsWith('text/html')) headers['Content-Security-Policy'] = `frame-ancestors ${SHELL_ORIGIN}`;
    if (req.headers['if-none-match'] === file.etag) {
      res.writeHead(304, headers).end();
      return true;
    }
    res.writeHead(200, { ...headers, 'Content-Type': file.type, 'Content-Length': file.bytes.length });
    res.end(file.bytes);
    return true;
  }
}
