// The side-by-side runs behind bench/run, inside the private namespace it sets up (the remote
// application's host name points at the TLS fixture, whose test CA the system trusts there).
//
//   node measure.mjs <results dir> <runs>
//
// Writes startup.json, heavy.json and bridge.json into the results dir. Halvorine and the floor
// take turns, each on a fresh profile, on one Xvfb + openbox display, against one fixture.
// HALVORINE_BENCH_SKIP_BRIDGE=1 leaves the bridge runs out (for trying engine settings).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { environment as privateEnvironment } from '../../tests/e2e/lib/app.mjs';
import { startDesktop } from '../../tests/e2e/lib/display.mjs';
import { workDir } from '../../tests/e2e/lib/env.mjs';
import { startFixture } from '../../tests/e2e/lib/fixture.mjs';
import { Proc, waitFor } from '../../tests/e2e/lib/process.mjs';
import { ScreenGrabber } from '../../tests/e2e/lib/xgrab.mjs';
import { X11 } from '../../tests/e2e/lib/x11.mjs';
import { HeavyApp, PAGES, RELOADS, REPORT_PATH } from './heavy_app.mjs';

const [resultsDir, runsText] = process.argv.slice(2);
const RUNS = Number(runsText ?? 5);
const build = resolve(process.env.HALVORINE_BENCH_BUILD ?? 'build-bench');
// Memory is read this long after the frame's load event, once the engine has settled.
const SETTLE_MS = 1000;
const BRIDGE_RUNS = 5;
const SKIP_BRIDGE = process.env.HALVORINE_BENCH_SKIP_BRIDGE === '1';

const programs = {
  halvorine: { name: 'Halvorine', startup: [join(build, 'shell/halvorine')], bridge: [join(build, 'bench/halvorine_bridge')] },
  floor: { name: 'floor', startup: [join(build, 'bench/floor')], bridge: [join(build, 'bench/floor'), '--bridge'] },
  // Bridge only: the engine with the two-world relay and no native logic.
  relay: { name: 'relay floor', bridge: [join(build, 'bench/floor'), '--relay'] },
};

// A private home per start (profile, caches), as the e2e tests give the binary.
function environment(display, id) {
  return privateEnvironment(display, mkdtempSync(join(workDir(), `${id}-`)));
}

function statusKiB(pid, field) {
  try {
    const match = new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0; // The process ended meanwhile.
  }
}

// CPU time a process has used so far, user and system, all its threads.
const TICK_MS = 1000 / Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());
function cpuMs(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) * TICK_MS;
  } catch {
    return 0; // The process ended meanwhile.
  }
}

// Every process below pid: the engine's web and network processes (and anything they start).
function descendants(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // Gone between the listing and the read.
    }
  }
  const found = [];
  for (let queue = [pid]; queue.length; ) {
    for (const child of children.get(queue.shift()) ?? []) {
      found.push(child);
      queue.push(child);
    }
  }
  return found;
}

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

// Ends the program and then whatever it started that is still there, each by its pid.
async function stopWithChildren(proc, children) {
  await proc.stop();
  const deadline = performance.now() + 5000;
  while (children.some(alive) && performance.now() < deadline) await sleep(50);
  for (const pid of children.filter(alive)) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // Ended meanwhile.
    }
  }
}

// Main process (current and peak) and its descendants, once the engine has settled.
async function readMemory(program, proc) {
  await sleep(SETTLE_MS);
  const children = descendants(proc.pid);
  if (!proc.running) throw new Error(`${program.name} ended before its memory was read\n${proc.describe()}`);
  const mainRssKiB = statusKiB(proc.pid, 'VmRSS');
  const childRssKiB = children.reduce((sum, pid) => sum + statusKiB(pid, 'VmRSS'), 0);
  return {
    children,
    memory: {
      mainPeakRssKiB: statusKiB(proc.pid, 'VmHWM'),
      mainRssKiB,
      childRssKiB,
      totalRssKiB: mainRssKiB + childRssKiB,
      childCount: children.length,
    },
  };
}

async function measureStart(program, { display, x11, grabber, fixture }) {
  const mapsBefore = grabber.maps.length;
  const requestsBefore = fixture.requests.length;
  const proc = new Proc(program.name, program.startup[0], program.startup.slice(1), {
    env: environment(display, program.name.toLowerCase().replace(/\W+/g, '-')),
  });
  const t0 = proc.startedAt;
  let children = [];
  try {
    const client = await waitFor(
      `a mapped window of ${program.name}`,
      async () => {
        if (!proc.running) throw new Error(`${program.name} ended\n${proc.describe()}`);
        const ids = await x11.windowsOfPid(proc.pid, { visible: true });
        return ids.length ? ids[0] : null;
      },
      { timeoutMs: 30000, intervalMs: 20 },
    );
    // The window manager's frame is what the root sees mapped; without one, the window itself.
    const top = await x11.topLevelOf(client);
    const map = await waitFor('the map event of the window', () =>
      grabber.maps.slice(mapsBefore).find((m) => m.window === top || m.window === client),
    );
    const since = (path) => fixture.requests.slice(requestsBefore).find((r) => r.path === path && r.at > t0);
    const frameLoaded = await waitFor('the remote frame to report its load event', () => since('/__fixture/loaded'), {
      timeoutMs: 30000,
      intervalMs: 5,
    });
    const framePage = fixture.pageRequests().find((r) => r.at > t0);
    const read = await readMemory(program, proc);
    children = read.children;
    return { mappedMs: map.at - t0, loaderMs: framePage.at - t0, frameMs: frameLoaded.at - t0, ...read.memory };
  } finally {
    await stopWithChildren(proc, children.length ? children : descendants(proc.pid));
  }
}

// The heavy application in the frame: exec until its third view is done, then that view's
// reloads, each timed from its report that it is reloading to the reloaded view's report.
async function measureHeavy(program, { display, fixture }) {
  const requestsBefore = fixture.requests.length;
  const proc = new Proc(program.name, program.startup[0], program.startup.slice(1), {
    env: environment(display, `${program.name.toLowerCase().replace(/\W+/g, '-')}-heavy`),
  });
  const t0 = proc.startedAt;
  let children = [];
  try {
    const step = (name, n = 0) => {
      const reports = fixture.requests.slice(requestsBefore).filter((r) => r.path === REPORT_PATH && r.at > t0);
      const failure = reports.find((r) => r.query.includes('step=error'));
      if (failure) throw new Error(`the heavy application failed: ${decodeURIComponent(failure.query)}`);
      return reports.find((r) => {
        const query = new URLSearchParams(r.query);
        return query.get('step') === name && Number(query.get('n')) === n;
      });
    };
    const probe = (name, n) => () => {
      if (!proc.running) throw new Error(`${program.name} ended\n${proc.describe()}`);
      return step(name, n);
    };
    const done = await waitFor(`${program.name}'s heavy sequence`, probe('done', 0), { timeoutMs: 60000, intervalMs: 5 });
    // Where the time to the last view went: this program's own process or the engine's.
    const mainCpuMs = cpuMs(proc.pid);
    const childCpuMs = descendants(proc.pid).reduce((sum, pid) => sum + cpuMs(pid), 0);
    const reloadsMs = [];
    let reloadRequests = 0;
    for (let n = 1; n <= RELOADS; n++) {
      const reloaded = await waitFor(`${program.name}'s reload ${n}`, probe('reloaded', n), { timeoutMs: 60000, intervalMs: 5 });
      const reloading = step('reloading', n);
      reloadsMs.push(reloaded.at - reloading.at);
      if (n === 1) {
        reloadRequests = fixture.requests
          .slice(requestsBefore)
          .filter((r) => r.at > reloading.at && r.at < reloaded.at && r.path.startsWith('/heavy/')).length;
      }
    }
    const read = await readMemory(program, proc);
    children = read.children;
    return {
      sequenceMs: done.at - t0,
      mainCpuMs,
      childCpuMs,
      reloadMs: [...reloadsMs].sort((a, b) => a - b)[Math.floor(RELOADS / 2)],
      reloadsMs,
      // What the engine asked the server for again on the first reload (the rest came from its caches).
      reloadRequests,
      ...read.memory,
    };
  } finally {
    await stopWithChildren(proc, children.length ? children : descendants(proc.pid));
  }
}

async function measureBridge(program, { display }) {
  const proc = new Proc(`${program.name} bridge`, program.bridge[0], program.bridge.slice(1), {
    env: environment(display, `${program.name.toLowerCase().replace(/\W+/g, '-')}-bridge`),
  });
  let children = [];
  try {
    const line = await waitFor(
      `${program.name}'s bridge benchmark to report`,
      () => {
        children = descendants(proc.pid).length ? descendants(proc.pid) : children;
        const text = proc.stdout.split('\n').find((l) => l.startsWith('{"page":'));
        if (!text && !proc.running) throw new Error(`${program.name} ended without a report\n${proc.describe()}`);
        return text;
      },
      { timeoutMs: 120000, intervalMs: 100 },
    );
    return JSON.parse(line);
  } finally {
    await stopWithChildren(proc, children);
  }
}

async function main() {
  mkdirSync(resultsDir, { recursive: true });
  const desktop = await startDesktop();
  const fixture = await startFixture();
  const heavy = new HeavyApp();
  fixture.use((req, res, url) => heavy.handle(req, res, url));
  const grabber = await ScreenGrabber.open(desktop.display);
  grabber.watchMaps();
  const context = { display: desktop.display, x11: new X11(desktop.display), grabber, fixture };
  const order = [programs.halvorine, programs.floor];
  try {
    // One start of each first, so neither pays alone for a cold disk cache.
    for (const program of order) await measureStart(program, context);
    const startup = { runs: RUNS, settleMs: SETTLE_MS, halvorine: [], floor: [] };
    for (let i = 0; i < RUNS; i++) {
      for (const program of order) {
        const result = await measureStart(program, context);
        startup[program === programs.halvorine ? 'halvorine' : 'floor'].push(result);
        process.stderr.write(`start-up ${program.name} ${i + 1}/${RUNS}: ${JSON.stringify(result)}\n`);
      }
    }
    writeFileSync(join(resultsDir, 'startup.json'), JSON.stringify(startup, null, 1));

    heavy.active = true;
    for (const program of order) await measureHeavy(program, context);
    const heavyRuns = { runs: RUNS, settleMs: SETTLE_MS, pages: PAGES, reloads: RELOADS, assetBytes: heavy.assetBytes, halvorine: [], floor: [] };
    for (let i = 0; i < RUNS; i++) {
      for (const program of order) {
        const result = await measureHeavy(program, context);
        heavyRuns[program === programs.halvorine ? 'halvorine' : 'floor'].push(result);
        process.stderr.write(`heavy ${program.name} ${i + 1}/${RUNS}: ${JSON.stringify(result)}\n`);
      }
    }
    heavy.active = false;
    writeFileSync(join(resultsDir, 'heavy.json'), JSON.stringify(heavyRuns, null, 1));

    if (SKIP_BRIDGE) return;
    const bridge = { runs: BRIDGE_RUNS, halvorine: [], floor: [], relay: [] };
    for (let i = 0; i < BRIDGE_RUNS; i++) {
      for (const key of ['halvorine', 'floor', 'relay']) {
        const program = programs[key];
        const result = await measureBridge(program, context);
        bridge[key].push(result);
        process.stderr.write(`bridge ${program.name} ${i + 1}/${BRIDGE_RUNS}: ${JSON.stringify(result.page)}\n`);
      }
    }
    writeFileSync(join(resultsDir, 'bridge.json'), JSON.stringify(bridge));
  } finally {
    grabber.close();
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
