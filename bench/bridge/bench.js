// Times script-to-native round trips from page script. The same script runs in Halvorine's
// bridge host and in the floor, so only the path under it differs:
//   call(command)  starts one invocation and returns its promise
//   mark(label)    tells the native side that a phase starts (it times the calls of
//                  "sequential ..." phases itself: the page's clock steps in whole milliseconds)
//   report(text)   hands the page's own figures to the native side, which prints them
(function () {
  'use strict';
  // Answered, refused by the access policy (a window command it does not grant), and unknown.
  var COMMANDS = ['show_window', 'window.set_size', 'no_such_command'];
  var WARM_UP = 300;
  var SEQUENTIAL = 3000; // one at a time: the latency of each
  var PIPELINED = 6000; // many at once: how many the bridge carries in a second
  var IN_FLIGHT = 32;
  // Idle time before each timed phase, so the engine collects the garbage of the one before
  // within it rather than during the next.
  var PAUSE_MS = 500;

  function pause() {
    return new Promise(function (resolve) { setTimeout(resolve, PAUSE_MS); });
  }

  function settle(promise) {
    return Promise.resolve(promise).then(function () { return true; }, function () { return false; });
  }

  async function sequential(call, command, count) {
    var resolved = 0;
    for (var i = 0; i < count; i++) {
      if (await settle(call(command))) resolved++;
    }
    return resolved;
  }

  async function pipelined(call, command, count, width) {
    var started = 0;
    async function lane() {
      while (started < count) {
        started++;
        await settle(call(command));
      }
    }
    var lanes = [];
    for (var i = 0; i < width; i++) lanes.push(lane());
    await Promise.all(lanes);
  }

  function clockStepMs() {
    var smallest = Infinity;
    var last = performance.now();
    for (var i = 0; i < 200000 && smallest > 0.001; i++) {
      var now = performance.now();
      if (now > last) {
        smallest = Math.min(smallest, now - last);
        last = now;
      }
    }
    return smallest;
  }

  window.runBridgeBenchmark = async function (call, mark, report) {
    var result = { clockStepMs: clockStepMs(), inFlight: IN_FLIGHT, commands: {} };
    for (var c = 0; c < COMMANDS.length; c++) {
      var command = COMMANDS[c];
      await sequential(call, command, WARM_UP);
      await pause();

      await mark('sequential ' + command);
      var start = performance.now();
      var resolved = await sequential(call, command, SEQUENTIAL);
      var sequentialMs = performance.now() - start;

      await pause();
      await mark('pipelined ' + command);
      start = performance.now();
      await pipelined(call, command, PIPELINED, IN_FLIGHT);
      var pipelinedMs = performance.now() - start;

      result.commands[command] = {
        calls: SEQUENTIAL,
        resolved: resolved,
        meanMs: sequentialMs / SEQUENTIAL,
        sequentialPerSecond: SEQUENTIAL / (sequentialMs / 1000),
        pipelinedPerSecond: PIPELINED / (pipelinedMs / 1000),
      };
    }
    await mark('end');
    report(JSON.stringify(result));
  };
})();
