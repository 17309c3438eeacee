// Child processes for the end-to-end tests: every process a test starts is tracked here and
// ended by its pid, whatever way the test ends, and every wait has a deadline.
import { spawn, execFile } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';

const live = new Set();

function killAllNow() {
  for (const proc of live) {
    try {
      process.kill(proc.pid, 'SIGKILL');
    } catch {
      // Already gone.
    }
  }
  live.clear();
}

// A test file that is stopped (the run's overall deadline, ^C) must not leave a display or a
// binary behind.
process.on('exit', killAllNow);
for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
  process.on(signal, () => {
    killAllNow();
    process.exit(128 + (signal === 'SIGINT' ? 2 : signal === 'SIGHUP' ? 1 : 15));
  });
}

// A started process with its output, its end and a way to stop it.
// How a process ended, as the tests compare it: its code and signal, or undefined if it had not.
export const exitOf = (exit) => exit && { code: exit.code, signal: exit.signal };

export class Proc {
  constructor(name, command, args, options = {}) {
    this.name = name;
    this.command = command;
    this.args = args;
    this.startedAt = performance.now();
    this.stdout = '';
    this.stderr = '';
    this.exit = null; // { code, signal, at } once it has ended
    const extraFds = options.extraFds ?? 0;
    this.child = spawn(command, args, {
      env: options.env ?? process.env,
      cwd: options.cwd,
      stdio: ['ignore', 'pipe', 'pipe', ...Array(extraFds).fill('pipe')],
    });
    this.pid = this.child.pid;
    this.child.stdout.setEncoding('utf8');
    this.child.stderr.setEncoding('utf8');
    this.child.stdout.on('data', (text) => (this.stdout += text));
    this.child.stderr.on('data', (text) => (this.stderr += text));
    this.exited = new Promise((resolve) => {
      this.child.on('error', (error) => {
        this.spawnError = error;
        this.exit ??= { code: null, signal: null, at: performance.now(), error };
        live.delete(this);
        resolve(this.exit);
      });
      this.child.on('exit', (code, signal) => {
        this.exit = { code, signal, at: performance.now() };
        live.delete(this);
        resolve(this.exit);
      });
    });
    if (this.pid !== undefined) live.add(this);
  }

  get running() {
    return this.exit === null;
  }

  // Resolves with the exit record, or with null when the process is still running after timeoutMs.
  async waitExit(timeoutMs) {
    const timer = sleep(timeoutMs, null, { ref: false });
    return Promise.race([this.exited, timer]);
  }

  // Ends the process by pid: SIGTERM first, SIGKILL if it is still there after graceMs.
  async stop(graceMs = 2000) {
    if (!this.running) return this.exit;
    this.signal('SIGTERM');
    if (await this.waitExit(graceMs)) return this.exit;
    this.signal('SIGKILL');
    return (await this.waitExit(5000)) ?? this.exit;
  }

  signal(name) {
    try {
      process.kill(this.pid, name);
    } catch {
      // It ended in the meantime.
    }
  }

  // The output, for assertion messages.
  describe() {
    const tail = (text) => text.split('\n').slice(-40).join('\n');
    return `${this.name} (pid ${this.pid}) exit ${JSON.stringify(this.exit)}\n` +
      `--- stdout\n${tail(this.stdout)}\n--- stderr\n${tail(this.stderr)}`;
  }
}

// Runs a short command to its end with a deadline; the result carries stdout as a string, or
// as a Buffer when binary is set.
export function run(command, args, { env, cwd, timeoutMs = 10000, binary = false } = {}) {
  return new Promise((resolve, reject) => {
    execFile(
      command,
      args,
      {
        env: env ?? process.env,
        cwd,
        timeout: timeoutMs,
        killSignal: 'SIGKILL',
        maxBuffer: 64 * 1024 * 1024,
        encoding: binary ? 'buffer' : 'utf8',
      },
      (error, stdout, stderr) => {
        if (error && error.killed) {
          reject(new Error(`${command} ${args.join(' ')}: no answer within ${timeoutMs} ms`));
          return;
        }
        resolve({ code: error ? (error.code ?? 1) : 0, stdout, stderr: String(stderr) });
      },
    );
  });
}

// Like run, but a non-zero exit is an error.
export async function check(command, args, options) {
  const result = await run(command, args, options);
  if (result.code !== 0) {
    throw new Error(`${command} ${args.join(' ')} failed (${result.code}): ${result.stderr.trim()}`);
  }
  return result.stdout;
}

// Thrown by a waitFor probe when waiting longer is pointless (the process it waits for ended).
export class GiveUp extends Error {}

// Polls probe until it returns something other than undefined, null or false. A probe that
// throws is asked again, until the deadline, unless it throws GiveUp.
export async function waitFor(what, probe, { timeoutMs = 10000, intervalMs = 50 } = {}) {
  const deadline = performance.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await probe();
      if (value !== undefined && value !== null && value !== false) return value;
      lastError = undefined;
    } catch (error) {
      if (error instanceof GiveUp) throw error;
      lastError = error;
    }
    if (performance.now() >= deadline) {
      const reason = lastError ? `: ${lastError.message}` : '';
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}${reason}`);
    }
    await sleep(intervalMs);
  }
}

// Resolves or rejects like promise, but rejects after timeoutMs if it has not settled by then.
export async function withDeadline(what, promise, timeoutMs) {
  let timer;
  const expired = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`timed out after ${timeoutMs} ms: ${what}`)), timeoutMs);
  });
  try {
    return await Promise.race([promise, expired]);
  } finally {
    clearTimeout(timer);
  }
}
