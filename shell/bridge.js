// Evaluated once in the window's top-level document (and once more in a document the window
// loads again after its engine crashed). It gives page script four window
// commands, makes the top 40 px of the window a move handle and forwards the remote
// application's frame messages. It never checks for the bridge object: without it, a call
// fails with a script error where it is made, and nothing else is affected.
(function () {
  'use strict';

  var REMOTE_ORIGIN = '@HALVORINE_REMOTE_ORIGIN@';
  var DRAG_STRIP_HEIGHT = 40;

  // Callers learn neither success nor failure; the catch keeps a refusal out of the console.
  function invoke(command, args) {
    Promise.resolve(window.bridge.invoke(command, args)).catch(function () {});
  }

  // The loader page listens for the same presses and messages. Whichever listener invokes
  // first marks the event, so one press or message makes one command; the mark is set only
  // once the invocation has gone out, so a listener that cannot invoke leaves it to the other.
  var ACTED = Symbol.for('halvorine.acted');

  function invokeOnce(event, command, args) {
    if (event[ACTED]) return;
    invoke(command, args);
    event[ACTED] = true;
  }

  window.closeApp = function () {
    invoke('close_app');
  };
  window.minimizeApp = function () {
    invoke('minimize_app');
  };
  window.startDrag = function () {
    invoke('start_drag');
  };
  window.openUrl = function (url) {
    invoke('open_url', { url: url });
  };

  document.addEventListener('mousedown', function (event) {
    if (event.clientY <= DRAG_STRIP_HEIGHT) invokeOnce(event, 'start_drag');
  });

  window.addEventListener('message', function (event) {
    if (event.origin !== REMOTE_ORIGIN) return;
    var data = event.data;
    if (data === 'close') {
      invokeOnce(event, 'close_app');
    } else if (data === 'minimize') {
      invokeOnce(event, 'minimize_app');
    } else if (typeof data === 'object' && data !== null && data.type === 'openUrl') {
      invokeOnce(event, 'open_url', { url: data.url });
    }
  });
})();
