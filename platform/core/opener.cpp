#include "platform/plugins/opener.hpp"

#include "platform/command_groups.hpp"
#include "platform/wildcard.hpp"

namespace platform::plugins {
namespace {

using nlohmann::json;

// Script for every top-level page. A primary-button click on a link that would open a new
// browsing context, or a Ctrl- or Shift-click on any link, hands the link's URL to
// opener.open_url and keeps the engine from following it. It runs after the page's own
// listeners, so a page that handles a click itself (and prevents its default) keeps it.
// It reaches the native side through the global bridge object of page_scripts.hpp, which is
// injected before any plugin's script; without it (no global bridge configured) it does nothing.
constexpr const char* kLinkScript = R"js((function () {
  'use strict';
  if (window.top !== window) return;
  var bridge = window.bridge;
  if (!bridge || typeof bridge.invoke !== 'function') return;
  var invoke = bridge.invoke;
  var preventDefault = Event.prototype.preventDefault;
  var getAttribute = Element.prototype.getAttribute;
  var hasAttribute = Element.prototype.hasAttribute;
  var querySelectorAll = Document.prototype.querySelectorAll;
  var SVG = 'http://www.w3.org/2000/svg';
  var XLINK = 'http://www.w3.org/1999/xlink';

  function linkOf(event) {
    var path = typeof event.composedPath === 'function' ? event.composedPath() : [event.target];
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (!node || node.nodeType !== 1) continue;
      var name = node.localName;
      if (node.namespaceURI === SVG) {
        if (name === 'a' && (hasAttribute.call(node, 'href') || node.hasAttributeNS(XLINK, 'href'))) return node;
      } else if ((name === 'a' || name === 'area') && hasAttribute.call(node, 'href')) {
        return node;
      }
    }
    return null;
  }

  function urlOf(link) {
    var href = link.href;
    if (typeof href === 'string') return href;
    var raw = href && href.baseVal;
    if (typeof raw !== 'string') return null;
    try { return new URL(raw, document.baseURI).href; } catch (e) { return null; }
  }

  function targetOf(link) {
    var target = getAttribute.call(link, 'target');
    if (target === null || target === '') {
      var bases = querySelectorAll.call(document, 'base[target]');
      target = bases.length ? getAttribute.call(bases[0], 'target') : '';
    }
    return target || '';
  }

  function hasFrameNamed(name) {
    if (window.name === name) return true;
    var frames = querySelectorAll.call(document, 'iframe[name], frame[name]');
    for (var i = 0; i < frames.length; i++) {
      if (getAttribute.call(frames[i], 'name') === name) return true;
    }
    return false;
  }

  // "_blank", or a name that no frame of this page carries.
  function opensNewContext(target) {
    var keyword = target.toLowerCase();
    if (keyword === '' || keyword === '_self' || keyword === '_parent' || keyword === '_top') return false;
    return keyword === '_blank' || !hasFrameNamed(target);
  }

  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0) return;
    var link = linkOf(event);
    if (!link) return;
    if (!event.ctrlKey && !event.shiftKey && !opensNewContext(targetOf(link))) return;
    var url = urlOf(link);
    if (url === null) return;
    preventDefault.call(event);
    var pending = invoke('opener.open_url', { url: url });
    if (pending && typeof pending.then === 'function') pending.then(undefined, function () {});
  });
})();
)js";

struct OpenRequest {
  std::string url;
  std::optional<std::string> with;
};

// {url: string, with?: string|null}, with failures worded like the application's own commands.
Result<OpenRequest> decode_open(const InvokeBody& body) {
  const std::string prefix = "invalid args `url` for command `open_url`: ";
  const json* args = std::get_if<json>(&body);
  if (!args)
    return fail(
        prefix +
        "command open_url expected a value for key url but the IPC call used a bytes payload");
  auto url = args->is_object() ? args->find("url") : args->end();
  if (!args->is_object() || url == args->end())
    return fail(prefix + "command open_url missing required key url");
  if (!url->is_string()) return fail(prefix + "expected a string");
  OpenRequest request{url->get<std::string>(), std::nullopt};
  if (auto with = args->find("with"); with != args->end() && !with->is_null()) {
    if (!with->is_string())
      return fail("invalid args `with` for command `open_url`: expected a string or null");
    request.with = with->get<std::string>();
  }
  return request;
}

Result<std::string> decode_path(const InvokeBody& body) {
  const std::string prefix = "invalid args `path` for command `reveal_item_in_dir`: ";
  const json* args = std::get_if<json>(&body);
  if (!args || !args->is_object()) return fail(prefix + "missing required key path");
  auto path = args->find("path");
  if (path == args->end()) return fail(prefix + "missing required key path");
  if (!path->is_string()) return fail(prefix + "expected a string");
  std::string text = path->get<std::string>();
  // The file system's calls end a path at its first NUL: what they would reveal is not the
  // path that was asked for.
  if (text.find('\0') != std::string::npos) return fail(prefix + "the path holds a NUL character");
  return text;
}

enum class ValueMatch { no, yes, unreadable };

ValueMatch match_value(const json& value, std::string_view url,
                       const std::optional<std::string>& with) {
  if (!value.is_object()) return ValueMatch::unreadable;
  auto pattern = value.find("url");
  if (pattern == value.end() || !pattern->is_string()) return ValueMatch::unreadable;
  std::optional<std::string> app;
  if (auto named = value.find("app"); named != value.end() && !named->is_null()) {
    if (!named->is_string()) return ValueMatch::unreadable;
    app = named->get<std::string>();
  }
  // A value is for one application, or for the default handler: never for both.
  if (app != with) return ValueMatch::no;
  return wildcard_match(pattern->get_ref<const std::string&>(), url) ? ValueMatch::yes
                                                                     : ValueMatch::no;
}

void answer(Responder& responder, const Result<>& done) {
  if (done) {
    responder.resolve("null");
  } else {
    responder.reject(done.error().message);
  }
}

}  // namespace

bool opener_scope_allows(const ScopeLists& scope, std::string_view url,
                         const std::optional<std::string>& with) {
  // A deny value that cannot be read refuses everything rather than nothing.
  for (const json& value : scope.deny) {
    if (match_value(value, url, with) != ValueMatch::no) return false;
  }
  for (const json& value : scope.allow) {
    if (match_value(value, url, with) == ValueMatch::yes) return true;
  }
  return false;
}

Plugin opener(OpenerServices services) {
  auto handler = [services = std::move(services)](std::string_view command, Invocation& invocation,
                                                  const Context& context) {
    if (command == "open_url") {
      auto request = decode_open(invocation.body);
      if (!request) {
        invocation.responder.reject(request.error().message);
        return true;
      }
      const ScopeLists scope = context.policy.scopes_for(group_names::opener, invocation.grants);
      if (!opener_scope_allows(scope, request->url, request->with)) {
        invocation.responder.reject("Not allowed to open url " + request->url);
        return true;
      }
      answer(invocation.responder, services.open_url
                                       ? services.open_url(request->url, request->with)
                                       : fail("no URL handler"));
      return true;
    }
    if (command == "reveal_item_in_dir") {
      auto path = decode_path(invocation.body);
      if (!path) {
        invocation.responder.reject(path.error().message);
      } else {
        answer(invocation.responder,
               services.reveal ? services.reveal(*path) : fail("no file manager"));
      }
      return true;
    }
    return false;
  };
  return Plugin{std::string(group_names::opener), kLinkScript, std::move(handler)};
}

}  // namespace platform::plugins
