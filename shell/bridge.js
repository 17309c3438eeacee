// Evaluated once in the window's top-level document. It gives page script four window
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
    if (event.clientY <= DRAG_STRIP_HEIGHT) invoke('start_drag');
  });

  window.addEventListener('message', function (event) {
    if (event.origin !== REMOTE_ORIGIN) return;
    var data = event.data;
    if (data === 'close') {
      invoke('close_app');
    } else if (data === 'minimize') {
      invoke('minimize_app');
    } else if (typeof data === 'object' && data !== null && data.type === 'openUrl') {
      invoke('open_url', { url: data.url });
    }
  });
})();
