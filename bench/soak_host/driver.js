// The soak run's page side. halvorine_soak evaluates it in the product's loader page the way the
// setup step evaluates the bridge script, and evaluates it again after each reload of the loader
// page until the new document has it (a reload brings no script of the setup step back). It
// keeps nothing across reloads itself: its state goes to the native side (soak_state) before
// each reload and comes back in the next document.
//
// Phases: a warm-up, then the counted invocations (a mix of answered, refused, unknown and
// malformed calls, several in flight), the "Try Again" reloads of the remote frame (the
// function the loader page's button calls), and the reloads of the loader page itself. Between
// phases it asks the native side to read the main process's figures (soak_mark).
(function () {
  'use strict';
  // Evaluated again while a reload is under way: the old document already runs a driver, and a
  // document without the page's bridge object is not the loader page yet.
  if (window.__halvorineSoak || !window.bridge) return;
  Object.defineProperty(window, '__halvorineSoak', { value: true });

  var IN_FLIGHT = 32;
  var SETTLE_MS = 2000; // idle before the figures at the end of the warm-up and of the run
  var DWELL_MS = 100; // the remote page's own load report and event stream get going meanwhile
  var CALL_TIMEOUT_MS = 10000; // a call unanswered for this long counts as unanswered
  var LOAD_TIMEOUT_MS = 30000;

  var invoke = window.bridge.invoke;
  var documentCalls = 0; // bridge.invoke calls of this document, the driver's own included

  function call(command, args) {
    documentCalls++;
    return invoke(command, args);
  }

  // Calls that bypass the bridge object: page script can put any text on the event the
  // bridge's script half listens for. Their ids cannot meet the bridge object's numbers.
  var rawPending = new Map();
  var rawNext = 1;
  function rawCall(payload) {
    return new Promise(function (resolve, reject) {
      var id = 'soak' + rawNext++;
      rawPending.set(id, { resolve: resolve, reject: reject });
      document.dispatchEvent(new CustomEvent('platform-bridge-invoke', { detail: id + ':' + payload }));
    });
  }

  // Every answer that reaches this document, by id: a promise settles once whatever comes, so
  // a second answer for one call only shows here.
  var answersById = new Map();
  var answer = { events: 0, idsTwice: 0, numericIds: 0 };
  document.addEventListener('platform-bridge-answer', function (event) {
    var detail = event.detail;
    if (typeof detail !== 'string') return;
    var first = detail.indexOf(':');
    var id = detail.slice(0, first);
    answer.events++;
    var seen = answersById.get(id) || 0;
    answersById.set(id, seen + 1);
    if (seen === 1) answer.idsTwice++;
    if (seen === 0 && /^\d+$/.test(id)) answer.numericIds++;
    var raw = rawPending.get(id);
    if (!raw) return;
    rawPending.delete(id);
    var value;
    try { value = JSON.parse(detail.slice(first + 3)); } catch (e) { value = String(e); }
    (detail.charAt(first + 1) === '1' ? raw.resolve : raw.reject)(value);
  });

  // expect: 'resolve', or what the rejection's text says.
  var KINDS = [
    { name: 'answered', expect: 'resolve', make: function () { return call('show_window'); } },
    { name: 'refused', expect: /not allowed by ACL/, make: function () { return call('app.show'); } },
    { name: 'unknown', expect: /Command no_such_command not found/, make: function () { return call('no_such_command'); } },
    { name: 'malformed: payload not an object', expect: /payload is not an object/, make: function () { return rawCall('[1,2,3]'); } },
    { name: 'malformed: name not a string', expect: /command name is not a string/, make: function () { return call(42); } },
    { name: 'malformed: bad arguments', expect: /invalid args `url` for command `open_url`/, make: function () { return call('open_url', { url: 5 }); } },
  ];

  function newTally() {
    var kinds = {};
    KINDS.forEach(function (kind) {
      kinds[kind.name] = { sent: 0, resolved: 0, rejected: 0, asExpected: 0, unanswered: 0, late: 0 };
    });
    return { kinds: kinds, ms: 0, retries: 0, retryMs: 0, retryMaxMs: 0, pageReloads: 0, pageReloadMs: 0, pageReloadMaxMs: 0 };
  }

  function settle(kind, tally, promise) {
    return new Promise(function (done) {
      var over = false;
      var timer = setTimeout(function () {
        over = true;
        tally.unanswered++;
        done();
      }, CALL_TIMEOUT_MS);
      function finish(resolved, value) {
        if (over) {
          tally.late++;
          return;
        }
        over = true;
        clearTimeout(timer);
        if (resolved) tally.resolved++;
        else tally.rejected++;
        if (kind.expect === 'resolve' ? resolved : !resolved && kind.expect.test(String(value))) tally.asExpected++;
        done();
      }
      Promise.resolve(promise).then(function (value) { finish(true, value); }, function (error) { finish(false, error); });
    });
  }

  async function invocations(tally, count) {
    var next = 0;
    var start = performance.now();
    async function lane() {
      while (next < count) {
        var kind = KINDS[next++ % KINDS.length];
        var kindTally = tally.kinds[kind.name];
        kindTally.sent++;
        await settle(kind, kindTally, kind.make());
      }
    }
    var lanes = [];
    for (var i = 0; i < IN_FLIGHT; i++) lanes.push(lane());
    await Promise.all(lanes);
    tally.ms += performance.now() - start;
  }

  function sleep(ms) {
    return new Promise(function (resolve) { setTimeout(resolve, ms); });
  }

  function domReady() {
    if (document.readyState !== 'loading') return Promise.resolve();
    return new Promise(function (resolve) { document.addEventListener('DOMContentLoaded', resolve, { once: true }); });
  }

  function appFrame() {
    var frame = document.getElementById('app-frame');
    if (!frame) throw new Error('the loader page has no #app-frame');
    return frame;
  }

  // Resolves at the frame's next load event; trigger starts that load.
  function nextFrameLoad(trigger) {
    var frame = appFrame();
    return new Promise(function (resolve, reject) {
      var timer = setTimeout(function () {
        frame.removeEventListener('load', loaded);
        reject(new Error('the remote frame did not load within ' + LOAD_TIMEOUT_MS + ' ms'));
      }, LOAD_TIMEOUT_MS);
      function loaded() {
        clearTimeout(timer);
        frame.removeEventListener('load', loaded);
        resolve();
      }
      frame.addEventListener('load', loaded);
      if (trigger) trigger();
    });
  }

  // The loader page marks its frame "loaded" in its own load handler.
  function frameLoaded() {
    return appFrame().classList.contains('loaded') ? Promise.resolve() : nextFrameLoad(null);
  }

  async function retries(tally, count) {
    // The loader page's own retry path: its "Try Again" button's handler calls this function.
    if (typeof retry !== 'function') throw new Error('the loader page has no retry()');
    while (tally.retries < count) {
      var start = performance.now();
      await nextFrameLoad(function () { retry(); });
      var ms = performance.now() - start;
      tally.retries++;
      tally.retryMs += ms;
      tally.retryMaxMs = Math.max(tally.retryMaxMs, ms);
      await sleep(DWELL_MS);
    }
  }

  // Reloads the loader page, or returns once count reloads are done. The document that comes
  // next counts the reload once its frame has loaded (see main). What this document saw of the
  // answers goes with the state: every call it made has been answered or given up by now.
  async function pageReload(state, tally, count) {
    if (tally.pageReloads >= count) return;
    state.documents.push(documentAnswers());
    state.reloading = { tally: state.phase, startedAt: Date.now() };
    await call('soak_state', { save: JSON.stringify(state), reloading: true });
    location.reload();
    await new Promise(function () {}); // this document is going
  }

  async function mark(label, settleMs) {
    if (settleMs) await sleep(settleMs);
    await call('soak_mark', { label: label });
  }

  // Steps in order; each one runs to its end, except a page reload step, which comes back in
  // the next document until its count is done.
  var STEPS = [
    function (s) { s.phase = 'warmUp'; return invocations(s.warmUp, s.counts.warmUpInvocations); },
    function (s) { return retries(s.warmUp, s.counts.warmUpRetries); },
    function (s) { return pageReload(s, s.warmUp, s.counts.warmUpPageReloads); },
    function (s) { return mark('warm', SETTLE_MS); },
    function (s) { s.phase = 'soak'; return invocations(s.soak, s.counts.invocations); },
    function (s) { return mark('after invocations', 0); },
    function (s) { return retries(s.soak, s.counts.retries); },
    function (s) { return mark('after retries', 0); },
    function (s) { return pageReload(s, s.soak, s.counts.pageReloads); },
    function (s) { return mark('after page reloads', 0); },
    function (s) { return mark('end', SETTLE_MS); },
  ];

  function documentAnswers() {
    return { calls: documentCalls + rawNext - 1, numericCalls: documentCalls, events: answer.events, idsTwice: answer.idsTwice, numericIdsAnswered: answer.numericIds, rawUnanswered: rawPending.size };
  }

  async function main() {
    await domReady();
    await frameLoaded();
    var reply = await call('soak_state');
    var state = reply.saved ? JSON.parse(reply.saved) : {
      counts: reply.counts, settleMs: SETTLE_MS, step: 0, phase: 'warmUp', warmUp: newTally(), soak: newTally(), documents: [],
    };
    if (state.reloading) {
      var tally = state[state.reloading.tally];
      var ms = Date.now() - state.reloading.startedAt;
      tally.pageReloads++;
      tally.pageReloadMs += ms;
      tally.pageReloadMaxMs = Math.max(tally.pageReloadMaxMs, ms);
      state.reloading = null;
      await sleep(DWELL_MS);
    }
    try {
      while (state.step < STEPS.length) {
        await STEPS[state.step](state);
        state.step++;
      }
      state.documents.push(documentAnswers());
      await call('soak_report', { result: JSON.stringify(state) });
    } catch (error) {
      state.error = String(error && error.stack || error);
      await call('soak_report', { result: JSON.stringify(state) });
    }
  }

  main().catch(function (error) {
    invoke('soak_report', { result: JSON.stringify({ error: String(error && error.stack || error) }) });
  });
})();
