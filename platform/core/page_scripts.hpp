#pragma once

// The bridge's two script halves. The page's bridge object runs with page script; the script
// half runs where page script cannot reach it and talks to the native side through the engine.
// They meet through two DOM events with string details, framed as bridge_wire.hpp says:
//   "platform-bridge-invoke"   "<id>:<call>"            page → script half
//   "platform-bridge-answer"   "<id>:<ok>:<JSON>"       script half → page

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace platform::detail {

// What every top-level document of a window gets at document start.
struct PageScripts {
  // Script for the page's own world, in page order.
  std::vector<std::string> scripts;
  // The page's bridge object is among them: the backend adds the bridge's script half
  // (page_scripts.hpp) and its native way in.
  bool bridge = false;
};


// The page's global bridge object, `window.bridge`, for the top-level document only. It numbers
// each call, and settles the call's promise when the answer with its id comes back. Page script
// sees no native handler at all.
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

// The script half, for a backend that injects it at document start into a script world of the
// top-level document that page script cannot reach. `post` is a script expression for the
// engine's way to the native side: a function that posts the message text and returns a promise
// of the answer text. The script half adds its document's origin in front of each call and hands
// the answer to the page as it comes; when the engine itself fails the call, it answers with the
// engine's message.
inline std::string bridge_relay_script(std::string_view post) {
  std::string script = R"js((function (post) {
  'use strict';
  var doc = document;
  var Custom = CustomEvent;
  var stringify = JSON.stringify;
  doc.addEventListener('platform-bridge-invoke', function (event) {
    var detail = event.detail;
    if (typeof detail !== 'string') return;
    function answer(text) {
      doc.dispatchEvent(new Custom('platform-bridge-answer', { detail: text }));
    }
    post(location.origin + '\n' + detail).then(answer, function (error) {
      var id = detail.slice(0, Math.max(detail.indexOf(':'), 0));
      answer(id + ':0:' + stringify(String(error && error.message || error)));
    });
  });
})()js";
  script += post;
  script += ");\n";
  return script;
}

// Tells the top-level document that a frame of it could not load `url` (Host::frame_load_failed)
// with a DOM event on its document, "platform-frame-load-failed", whose detail is that URL. Only
// the desktop shell raises it: no frame, and no page of another origin, can reach the document's
// events.
inline std::string frame_load_failed_script(std::string_view url) {
  return "document.dispatchEvent(new CustomEvent('platform-frame-load-failed', { detail: " +
         nlohmann::json(url).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         " }));";
}

}  // namespace platform::detail
