// The frame messages that both the loader page and the bridge script must handle alike, and
// the frames that may send them.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { FOREIGN, NEAR, REMOTE, withSession } from './harness.mjs';

const URL_TO_OPEN = 'https://example.org/docs?page=2#top';

// Each row: the message data and the invocations it must cause when it comes from the
// remote application.
export const MESSAGES = [
  { data: 'close', calls: [['close_app']] },
  { data: 'minimize', calls: [['minimize_app']] },
  { data: { type: 'openUrl', url: URL_TO_OPEN }, calls: [['open_url', { url: URL_TO_OPEN }]] },
  {
    why: 'the url goes on unchanged whatever its type, other properties are dropped',
    data: { type: 'openUrl', url: 42, target: '_blank' },
    calls: [['open_url', { url: 42 }]],
  },
  {
    why: 'a record without url still invokes open_url; the native side refuses it quietly',
    data: { type: 'openUrl' },
    calls: [['open_url', { url: undefined }]],
  },
  { why: 'names are case-sensitive', data: 'Close', calls: [] },
  { why: 'no trimming', data: ' close', calls: [] },
  { why: 'no trimming', data: 'minimize\n', calls: [] },
  { why: 'the open-URL form is a record, not a string', data: 'openUrl', calls: [] },
  { why: 'close is a string, not a record type', data: { type: 'close' }, calls: [] },
  { why: 'record types are case-sensitive', data: { type: 'OpenUrl', url: URL_TO_OPEN }, calls: [] },
  { why: 'an array is no record of that type', data: ['close'], calls: [] },
  { data: null, calls: [] },
  { data: 0, calls: [] },
  { data: 42, calls: [] },
];

export const RECOGNISED = MESSAGES.filter((m) => m.calls.length > 0);

export const describeMessage = ({ data, why }) =>
  `${JSON.stringify(data) ?? String(data)}${why ? ` (${why})` : ''}`;

// Each row: a frame that posts, found in a loaded session whose remote page holds the nested
// frames, and whether its messages count.
export const SENDERS = [
  { name: 'the remote application', counts: true, url: `${REMOTE}/`, target: 'parent' },
  {
    name: 'a frame of another origin inside it, posting to the top window',
    counts: false, url: `${FOREIGN}/`, target: 'top',
  },
  {
    name: 'a frame of the remote host on another port, posting to the top window',
    counts: false, url: `${NEAR}/`, target: 'top',
  },
  {
    name: 'the app frame after it navigated to another origin, posting to its parent',
    counts: false, url: `${FOREIGN}/navigated`, target: 'parent',
    async prepare(session) {
      const remote = await session.frame(`${REMOTE}/`);
      await remote.goto(`${FOREIGN}/navigated`);
    },
  },
];

// One test per sender: every message of the table, posted into a page that listens for them.
// setUp opens that page and leaves it ready to receive.
export function testMessagesFromEachSender(getBrowser, setUp) {
  for (const sender of SENDERS) {
    test(`from ${sender.name}`, (t) => withSession(getBrowser(), { nested: true }, async (s) => {
      await setUp(s);
      await sender.prepare?.(s);
      const frame = await s.frame(sender.url);
      for (const message of MESSAGES) {
        await t.test(describeMessage(message), async () => {
          await s.post(frame, message.data, sender.target);
          assert.deepEqual(await s.takeCalls(), sender.counts ? message.calls : []);
        });
      }
    }));
  }
}
