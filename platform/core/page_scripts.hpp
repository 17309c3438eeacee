#pragma once

namespace platform::detail {

// The page's global bridge object, `window.bridge`, for the top-level document only. It hands
// each call to the backend's isolated half as a DOM event with a string payload
// "<id>:<json>", and settles the call's promise when the answer event "<id>:<ok>:<json>" comes
// back. Page script sees no native handler at all.
inline constexpr const char* kInvokeEvent = "platform-bridge-invoke";
inline constexpr const char* kAnswerEvent = "platform-bridge-answer";

inline constexpr const char* kBridgeObjectScript = R"js((function () {
  'use strict';
  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, 'bridge')) return;
  var doc = document;
  var dispatch = EventTarget.prototype.dispatchEvent;
  var listen = EventTarget.prototype.addEventListener;
  var Custom = CustomEvent;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var pending = new Map();
  var nextId = 1;

  function toBase64(view) {
    var bytes = new Uint8Array(view.buffer || view, view.byteOffset || 0, view.byteLength);
    var chunks = [];
    for (var i = 0; i < bytes.length; i += 0x8000) {
      chunks.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
    }
    return btoa(chunks.join(''));
  }

  listen.call(doc, 'platform-bridge-answer', function (event) {
    var detail = event.detail;
    if (typeof detail !== 'string') return;
    var first = detail.indexOf(':');
    var id = Number(detail.slice(0, first));
    var call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    var ok = detail.charAt(first + 1) === '1';
    var value;
    try { value = parse(detail.slice(first + 3)); } catch (e) { value = String(e); ok = false; }
    (ok ? call.resolve : call.reject)(value);
  });

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var message = { cmd: cmd };
      if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
        message.bytes = toBase64(args);
      } else {
        message.args = args === undefined ? {} : args;
      }
      var text;
      try { text = stringify(message); } catch (e) { reject(String(e)); return; }
      var id = nextId++;
      pending.set(id, { resolve: resolve, reject: reject });
      dispatch.call(doc, new Custom('platform-bridge-invoke', { detail: id + ':' + text }));
    });
  }

  Object.defineProperty(window, 'bridge', {
    value: Object.freeze({ invoke: invoke }),
    enumerable: false, configurable: false, writable: false
  });
})();
)js";

}  // namespace platform::detail
