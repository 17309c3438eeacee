// What tests/e2e/run hands to the tests through the environment.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

// The tests need the namespace that tests/e2e/run sets up (host names, trusted test CA);
// started any other way they skip with this reason.
export const notInNamespace = process.env.HALVORINE_E2E_INSIDE === '1'
  ? false
  : 'end-to-end tests run through tests/e2e/run';

export const binary = process.env.HALVORINE_BINARY ?? '';
export const remoteOrigin = new URL(process.env.HALVORINE_REMOTE_ORIGIN ?? 'https://example.com').origin;
export const foreignOrigin = new URL(process.env.HALVORINE_E2E_FOREIGN_ORIGIN ?? 'https://foreign.test').origin;

// Holds the certificates (ca.crt, remote.{key,crt}, foreign.{key,crt}).
export function certDir() {
  return process.env.HALVORINE_E2E_DIR;
}

// Scratch space for home directories, logs and screenshots of this run.
export function workDir() {
  const dir = join(process.env.HALVORINE_E2E_DIR ?? '/tmp', 'work');
  mkdirSync(dir, { recursive: true });
  return dir;
}
