// The soak run behind bench/soak, inside the private namespace it sets up (the remote
// application's host name points at the TLS fixture, whose test CA the system trusts there).
//
//   node soak.mjs <results dir>
//
// Starts halvorine_soak once on an Xvfb + openbox display against the fixture, waits for its
// report, writes soak.json into the results dir and prints the figures. They are printed, never
// judged: the exit status only says whether every phase ran.
import { mkdtempSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { environment } from '../../tests/e2e/lib/app.mjs';
import { startDesktop } from '../../tests/e2e/lib/display.mjs';
import { workDir } from '../../tests/e2e/lib/env.mjs';
import { startFixture } from '../../tests/e2e/lib/fixture.mjs';
import { Proc, waitFor } from '../../tests/e2e/lib/process.mjs';

const [resultsDir] = process.argv.slice(2);
const build = resolve(process.env.HALVORINE_BENCH_BUILD ?? 'build-bench');
const REPORT_TIMEOUT_MS = Number(process.env.HALVORINE_SOAK_TIMEOUT_MS ?? 540000);
// Between the warm-up's figures and the end's, the main process's memory is also read from here
// this often: the marks alone could each fall on a high or a low.
const SAMPLE_MS = 500;

function statusKiB(pid) {
  try {
    const status = readFileSync(`/proc/${pid}/status`, 'utf8');
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(status)?.[1] ?? 0);
    return { rssKiB: field('VmRSS'), rssAnonKiB: field('RssAnon'), rssShmemKiB: field('RssShmem') };
  } catch {
    return null; // ended meanwhile
  }
}

const mib = (kib) => (kib / 1024).toFixed(1);
const signedMib = (kib) => `${kib >= 0 ? '+' : ''}${mib(kib)}`;

function lines(text, key) {
  return text
    .split('\n')
    .filter((line) => line.startsWith(`{"${key}":`))
    .map((line) => JSON.parse(line)[key]);
}

// The threads that one reading has and the other has not, by name.
function threadChange(before, after) {
  const less = (a, b) => {
    const left = [...b];
    return a.filter((name) => {
      const at = left.indexOf(name);
      if (at < 0) return true;
      left.splice(at, 1);
      return false;
    });
  };
  const gone = less(before.threadNames, after.threadNames);
  const come = less(after.threadNames, before.threadNames);
  const list = (names) => names.map((name) => `"${name}"`).join(', ');
  return gone.length || come.length
    ? ` (${[come.length ? `new: ${list(come)}` : '', gone.length ? `gone: ${list(gone)}` : ''].filter(Boolean).join('; ')})`
    : '';
}

function print(result) {
  const { page, marks, fixture, seconds } = result;
  const out = [];
  const byLabel = Object.fromEntries(marks.map((m) => [m.label, m]));
  const warm = byLabel.warm;
  const end = byLabel.end;
  const counts = page.counts;
  out.push(`Soak run of halvorine_soak (pid ${result.pid}), ${seconds.toFixed(0)} s from start to report.`);
  out.push(`Counted after a warm-up of ${counts.warmUpInvocations} invocations, ${counts.warmUpRetries} "Try Again" reloads ` +
    `and ${counts.warmUpPageReloads} loader page reloads, and ${page.settleMs ?? 2000} ms idle.`);
  out.push('');
  out.push('Main process (resident memory: all, and its parts: anonymous / files / shared memory):');
  const parts = (m) => `(${mib(m.rssAnonKiB)} / ${mib(m.rssFileKiB)} / ${mib(m.rssShmemKiB)})`;
  if (warm && end) {
    out.push(`  RSS after warm-up      ${mib(warm.rssKiB)} MiB ${parts(warm)}`);
    out.push(`  RSS at the end         ${mib(end.rssKiB)} MiB ${parts(end)}`);
    out.push(`  growth                 ${signedMib(end.rssKiB - warm.rssKiB)} MiB (${signedMib(end.rssAnonKiB - warm.rssAnonKiB)} / ` +
      `${signedMib(end.rssFileKiB - warm.rssFileKiB)} / ${signedMib(end.rssShmemKiB - warm.rssShmemKiB)})`);
    out.push(`  peak RSS (VmHWM)       ${mib(end.peakRssKiB)} MiB`);
    out.push(`  open fds               start ${warm.fds}, end ${end.fds}`);
    out.push(`  threads                start ${warm.threads}, end ${end.threads}${threadChange(warm, end)}`);
    out.push(`  engine processes' RSS  start ${mib(warm.childRssKiB)} MiB, end ${mib(end.childRssKiB)} MiB ` +
      `(${end.children} processes)`);
  }
  const range = (key) => {
    const values = result.samples.map((sample) => sample[key]);
    return values.length ? `${mib(Math.min(...values))}–${mib(Math.max(...values))}` : '-';
  };
  out.push(`  sampled every ${SAMPLE_MS} ms from warm-up to end (${result.samples.length} samples): RSS ${range('rssKiB')} MiB, ` +
    `anonymous ${range('rssAnonKiB')}, shared memory ${range('rssShmemKiB')}`);
  out.push('  along the way:          time     RSS   anon  files shared  fds threads');
  for (const m of marks) {
    out.push(`    ${m.label.padEnd(20)} ${(m.atMs / 1000).toFixed(1).padStart(6)} s ${mib(m.rssKiB).padStart(6)} ` +
      `${mib(m.rssAnonKiB).padStart(6)} ${mib(m.rssFileKiB).padStart(6)} ${mib(m.rssShmemKiB).padStart(6)} ` +
      `${String(m.fds).padStart(4)} ${String(m.threads).padStart(7)}`);
  }
  out.push('');
  const soak = page.soak;
  out.push(`Invocations from page script, ${counts.inFlight} in flight, ${(soak.ms / 1000).toFixed(1)} s:`);
  out.push('  kind                               sent  resolved  rejected  as expected  unanswered  late');
  const total = { sent: 0, resolved: 0, rejected: 0, asExpected: 0, unanswered: 0, late: 0 };
  for (const [name, t] of Object.entries(soak.kinds)) {
    out.push(`  ${name.padEnd(33)} ${String(t.sent).padStart(6)}  ${String(t.resolved).padStart(8)}  ` +
      `${String(t.rejected).padStart(8)}  ${String(t.asExpected).padStart(11)}  ${String(t.unanswered).padStart(10)}  ${String(t.late).padStart(4)}`);
    for (const key of Object.keys(total)) total[key] += t[key];
  }
  out.push(`  ${'all'.padEnd(33)} ${String(total.sent).padStart(6)}  ${String(total.resolved).padStart(8)}  ` +
    `${String(total.rejected).padStart(8)}  ${String(total.asExpected).padStart(11)}  ${String(total.unanswered).padStart(10)}  ${String(total.late).padStart(4)}`);
  const docs = page.documents ?? [];
  const sum = (key) => docs.reduce((n, d) => n + d[key], 0);
  out.push(`  answer events seen by the pages: ${sum('events')} for ${sum('calls')} calls in ${docs.length} documents ` +
    `(the driver's own calls included); ids answered twice: ${sum('idsTwice')}; ` +
    `bridge-object calls never answered: ${sum('numericCalls') - sum('numericIdsAnswered')}; raw calls never answered: ${sum('rawUnanswered')}`);
  out.push('');
  const mean = (ms, n) => (n ? (ms / n).toFixed(0) : '-');
  out.push(`Reloads: "Try Again" ${soak.retries} of ${counts.retries} (mean ${mean(soak.retryMs, soak.retries)} ms, ` +
    `max ${soak.retryMaxMs.toFixed(0)} ms to the frame's load event); loader page ${soak.pageReloads} of ${counts.pageReloads} ` +
    `(mean ${mean(soak.pageReloadMs, soak.pageReloads)} ms, max ${soak.pageReloadMaxMs} ms to its frame's load event).`);
  out.push(`Fixture: remote page served ${fixture.pageRequests} times, its load event reported ${fixture.loadedReports} times ` +
    `(frame loads the driver waited for, with the first: ${fixture.expectedLoads}). Driver evaluated again ${result.reevaluations} ` +
    `times while reloaded loader pages had none.`);
  if (page.error) out.push(`The page side stopped: ${page.error}`);
  return out.join('\n');
}

async function main() {
  mkdirSync(resultsDir, { recursive: true });
  const desktop = await startDesktop();
  const fixture = await startFixture();
  const home = mkdtempSync(join(workDir(), 'soak-'));
  let proc;
  try {
    proc = new Proc('halvorine_soak', join(build, 'bench/halvorine_soak'), [], {
      env: { ...environment(desktop.display, home), ...(process.env.HALVORINE_SOAK_COUNTS ? { HALVORINE_SOAK_COUNTS: process.env.HALVORINE_SOAK_COUNTS } : {}) },
    });
    const t0 = performance.now();
    let shown = 0;
    const samples = [];
    const sampler = setInterval(() => {
      const labels = lines(proc.stdout, 'mark').map((m) => m.label);
      if (!labels.includes('warm') || labels.includes('end')) return;
      const sample = statusKiB(proc.pid);
      if (sample) samples.push({ atMs: performance.now() - t0, ...sample });
    }, SAMPLE_MS);
    const report = await waitFor(
      'the soak run to report',
      () => {
        const marks = lines(proc.stdout, 'mark');
        for (; shown < marks.length; shown++) {
          process.stderr.write(`soak: ${marks[shown].label} at ${(marks[shown].atMs / 1000).toFixed(1)} s, RSS ${mib(marks[shown].rssKiB)} MiB\n`);
        }
        const found = lines(proc.stdout, 'report')[0];
        if (!found && !proc.running) throw new Error(`halvorine_soak ended without a report\n${proc.describe()}`);
        return found;
      },
      { timeoutMs: REPORT_TIMEOUT_MS, intervalMs: 200 },
    );
    clearInterval(sampler);
    const seconds = (performance.now() - t0) / 1000;
    await proc.waitExit(10000);
    const page = report.page;
    const counts = page.counts ?? {};
    const result = {
      pid: proc.pid,
      seconds,
      exit: proc.exit,
      page,
      marks: report.marks,
      reevaluations: report.reevaluations,
      samples,
      fixture: {
        pageRequests: fixture.pageRequests().length,
        loadedReports: fixture.requests.filter((r) => r.path === '/__fixture/loaded').length,
        expectedLoads: 1 + (counts.warmUpRetries ?? 0) + (counts.warmUpPageReloads ?? 0) + (counts.retries ?? 0) + (counts.pageReloads ?? 0),
      },
    };
    writeFileSync(join(resultsDir, 'soak.json'), JSON.stringify(result, null, 1));
    writeFileSync(join(resultsDir, 'program.log'), proc.stderr);
    const text = print(result);
    writeFileSync(join(resultsDir, 'soak.txt'), `${text}\n`);
    console.log(text);
    const soak = page.soak ?? {};
    const complete = !page.error && soak.retries === counts.retries && soak.pageReloads === counts.pageReloads &&
      Object.values(soak.kinds ?? {}).reduce((n, t) => n + t.sent, 0) === counts.invocations;
    if (!complete) throw new Error('not every phase ran to its end');
  } finally {
    if (proc) await proc.stop();
    await fixture.stop();
    await desktop.stop();
  }
}

main().then(
  () => process.exit(0),
  (error) => {
    console.error(error);
    process.exit(1);
  },
);
