// Prints the benchmark table (Markdown) from what bench/run measured, and keeps a copy as
// results.md beside the measurements.
//
//   node report.mjs <results dir>
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { cpus, totalmem, release } from 'node:os';
import { join } from 'node:path';

const dir = process.argv[2];
const read = (name) => (existsSync(join(dir, name)) ? JSON.parse(readFileSync(join(dir, name), 'utf8')) : null);
const lines = [];
const out = (line = '') => lines.push(line);

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1))];
const fixed = (value, digits) => value.toFixed(digits);
const verdict = (met) => (met ? 'met' : '**missed**');

function tool(command, args) {
  try {
    return execFileSync(command, args, { encoding: 'utf8' }).trim();
  } catch {
    return '?';
  }
}

function machine() {
  const os = /PRETTY_NAME="([^"]*)"/.exec(readFileSync('/etc/os-release', 'utf8'))?.[1] ?? '?';
  return `${cpus()[0]?.model ?? '?'}, ${cpus().length} cores, ${Math.round(totalmem() / 2 ** 30)} GiB; ` +
    `${os}, Linux ${release()}; WebKitGTK ${tool('pkg-config', ['--modversion', 'webkit2gtk-4.1'])}, ` +
    `GTK ${tool('pkg-config', ['--modversion', 'gtk+-3.0'])}; ${new Date().toISOString().slice(0, 16).replace('T', ' ')} UTC`;
}

// One row per figure: each program's median with min–max, their ratio and its target.
function sideBySide(runs, figures) {
  out('| figure | Halvorine | floor | Halvorine / floor | target |');
  out('|---|---|---|---|---|');
  for (const [label, key, unit, scale, target] of figures) {
    const cell = (list) => {
      const values = list.map((r) => r[key] * scale);
      return { median: median(values), text: `${fixed(median(values), 0)} ${unit} (${fixed(Math.min(...values), 0)}–${fixed(Math.max(...values), 0)})` };
    };
    const h = cell(runs.halvorine);
    const f = cell(runs.floor);
    const ratio = h.median / f.median;
    const judged = target === undefined ? '' : `≤ ${fixed(target, 2)}: ${verdict(ratio <= target)}`;
    out(`| ${label} | ${h.text} | ${f.text} | ${fixed(ratio, 3)} | ${judged} |`);
  }
}

const MiB = 1 / 1024;

function startupTable(startup) {
  out(`### Start-up and memory (${startup.runs} alternating runs each: median, min–max)`);
  out();
  sideBySide(startup, [
    ['exec → window mapped', 'mappedMs', 'ms', 1, 1.0],
    ['exec → loader page loaded', 'loaderMs', 'ms', 1, 1.05],
    ['exec → remote frame loaded', 'frameMs', 'ms', 1, 1.0],
    ['main process, peak RSS', 'mainPeakRssKiB', 'MiB', MiB, 1.05],
    ['engine child processes, RSS', 'childRssKiB', 'MiB', MiB, 1.05],
    ['total: main process + engine children, RSS', 'totalRssKiB', 'MiB', MiB, 1.0],
  ].filter(([, key]) => startup.halvorine.every((r) => key in r)));
  const children = (runs) => [...new Set(runs.map((r) => r.childCount))].join('/');
  out();
  out(`Child processes counted: Halvorine ${children(startup.halvorine)}, floor ${children(startup.floor)}; ` +
    `memory read ${startup.settleMs} ms after the frame's load event.`);
}

function heavyTable(heavy) {
  out(`### Heavier remote application (${heavy.runs} alternating runs each: median, min–max)`);
  out();
  sideBySide(heavy, [
    [`exec → ${heavy.pages} views loaded in turn`, 'sequenceMs', 'ms', 1, 1.02],
    [`reload of the last view (median of ${heavy.reloads ?? 1} per start)`, 'reloadMs', 'ms', 1, 1.02],
    [`CPU time to the ${heavy.pages} views: main process`, 'mainCpuMs', 'ms', 1],
    [`CPU time to the ${heavy.pages} views: engine children`, 'childCpuMs', 'ms', 1],
    ['total: main process + engine children, RSS', 'totalRssKiB', 'MiB', MiB, 1.0],
  ].filter(([, key]) => heavy.halvorine.every((r) => key in r)));
  const asked = (runs) => [...new Set(runs.map((r) => r.reloadRequests))].join('/');
  out();
  out(`${fixed(heavy.assetBytes / 2 ** 20, 2)} MiB of script and images over ${heavy.pages} views; ` +
    `requests the first reload sent to the server: Halvorine ${asked(heavy.halvorine)}, floor ${asked(heavy.floor)}; ` +
    `memory read ${heavy.settleMs} ms after the last reloaded view's report.`);
}

function bridgeFigures(runs, command) {
  const perRun = runs.map((run) => {
    const intervals = [...(run.intervalsUs[`sequential ${command}`] ?? [])].sort((a, b) => a - b);
    const page = run.page.commands[command];
    return {
      p50: percentile(intervals, 50) / 1000,
      p99: percentile(intervals, 99) / 1000,
      perSecond: page.pipelinedPerSecond,
      sequentialPerSecond: page.sequentialPerSecond,
      resolved: page.resolved,
      calls: page.calls,
    };
  });
  const pick = (key) => median(perRun.map((r) => r[key]));
  return { p50: pick('p50'), p99: pick('p99'), perSecond: pick('perSecond'), sequentialPerSecond: pick('sequentialPerSecond'), resolved: perRun[0].resolved, calls: perRun[0].calls };
}

// The commands the page times: answered, refused by the policy, unknown. The floors answer each
// with Halvorine's own answer, so page script settles every call alike on every path.
const BRIDGE_COMMANDS = ['show_window', 'window.set_size', 'no_such_command'];

function bridgeTable(bridge) {
  const inFlight = bridge.halvorine[0].page.inFlight;
  out(`### Bridge round trips from page script (${bridge.runs} runs each: medians)`);
  out();
  out(`| command | path | p50 | p99 | calls/s, one at a time | calls/s, ${inFlight} in flight | ` +
    `÷ floor | ÷ relay floor | target ≥ 0.95 × relay floor | target p99 < 1 ms |`);
  out('|---|---|---|---|---|---|---|---|---|---|');
  for (const command of BRIDGE_COMMANDS) {
    const floor = bridgeFigures(bridge.floor, command);
    const relay = bridge.relay?.length ? bridgeFigures(bridge.relay, command) : null;
    const row = (path, f, targets) => {
      const versus = (base) => (base ? `${fixed(f.perSecond / base.perSecond, 2)} ×` : '');
      out(`| \`${command}\` | ${path} | ${fixed(f.p50, 3)} ms | ${fixed(f.p99, 3)} ms | ` +
        `${fixed(f.sequentialPerSecond, 0)} | ${fixed(f.perSecond, 0)} | ${versus(floor)} | ${versus(relay)} | ` +
        (targets ? `${verdict(relay && f.perSecond / relay.perSecond >= 0.95)} | ${verdict(f.p99 < 1)} |` : ' | |'));
    };
    row('Halvorine', bridgeFigures(bridge.halvorine, command), true);
    row('floor: raw script message', floor, false);
    if (relay) row('relay floor: two-world relay', relay, false);
  }
  const settled = BRIDGE_COMMANDS.map((command) => {
    const f = bridgeFigures(bridge.halvorine, command);
    return `\`${command}\` resolved ${f.resolved}, rejected ${f.calls - f.resolved} of ${f.calls}`;
  });
  out();
  out(`Halvorine's answers, one at a time: ${settled.join('; ')}; ` +
    `the page's clock steps by ${fixed(bridge.halvorine[0].page.clockStepMs, 3)} ms.`);
}

function microTable(micro) {
  const unitToUs = { ns: 1e-3, us: 1, ms: 1e3, s: 1e6 };
  const medians = micro.benchmarks.filter((b) => b.aggregate_name === 'median');
  out(`### Micro-benchmarks (Google Benchmark, median of ${micro.benchmarks.find((b) => b.repetitions)?.repetitions ?? '?'} repetitions)`);
  out();
  out('| benchmark | median | target |');
  out('|---|---|---|');
  for (const b of medians) {
    const us = b.real_time * unitToUs[b.time_unit];
    const name = b.run_name ?? b.name.replace(/_median$/, '');
    let target = '';
    if (name === 'serve/index.html') target = `≤ 50 µs: ${verdict(us <= 50)}`;
    if (name.startsWith('policy/')) target = `≤ 0.2 µs: ${verdict(us <= 0.2)}`;
    const shown = us < 1 ? `${fixed(us * 1000, 0)} ns` : `${fixed(us, 2)} µs`;
    out(`| ${name} | ${shown} | ${target} |`);
  }
}

out('## Benchmarks');
out();
out(`Machine: ${machine()}.`);
out();
const startup = read('startup.json');
const heavy = read('heavy.json');
const bridge = read('bridge.json');
const micro = read('micro.json');
if (startup) startupTable(startup);
else out('Start-up: not measured (see bench/run output).');
out();
if (heavy) heavyTable(heavy);
else out('Heavier remote application: not measured (see bench/run output).');
out();
if (bridge) bridgeTable(bridge);
else out('Bridge: not measured (see bench/run output).');
out();
if (micro) microTable(micro);
else out('Micro-benchmarks: not measured.');

const text = lines.join('\n');
writeFileSync(join(dir, 'results.md'), `${text}\n`);
console.log(text);
