// The process table from /proc, for checking what a program leaves behind when it ends.
import { readdirSync, readFileSync } from 'node:fs';

// pid, parent, name, state and start time (clock ticks after boot) of one process, or null once
// it has gone. The name is in parentheses and may itself hold spaces and parentheses, so the
// fields are counted from the last ")".
export function processInfo(pid) {
  let text;
  try {
    text = readFileSync(`/proc/${pid}/stat`, 'utf8');
  } catch {
    return null;
  }
  const close = text.lastIndexOf(')');
  const fields = text.slice(close + 2).split(' ');
  return {
    pid: Number(pid),
    name: text.slice(text.indexOf('(') + 1, close),
    state: fields[0],
    ppid: Number(fields[1]),
    start: fields[19],
  };
}

// Every living process that descends from pid, children first.
export function descendantsOf(pid) {
  const all = readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .map(processInfo)
    .filter((info) => info && info.state !== 'Z');
  const found = [];
  const parents = [Number(pid)];
  while (parents.length > 0) {
    const parent = parents.shift();
    for (const info of all) {
      if (info.ppid === parent) {
        found.push(info);
        parents.push(info.pid);
      }
    }
  }
  return found;
}

// Those of processes (from descendantsOf) that still run. A process counts as the same one only
// with the same start time, so a reused pid is not mistaken for it; a zombie has ended.
export function stillRunning(processes) {
  return processes.filter((p) => {
    const now = processInfo(p.pid);
    return now !== null && now.start === p.start && now.state !== 'Z';
  });
}
