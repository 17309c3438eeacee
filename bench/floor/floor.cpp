// The floor: the least a WebKitGTK program does for Halvorine's job. One undecorated 1000 x 600
// window whose web view loads the same loader page from memory through the same custom scheme
// (app://localhost, registered as secure so the https frame inside it is no mixed content).
// It shares no code with the platform layer, so what Halvorine costs on top of it shows.
//
//   floor             the loader page, which frames the remote application
//   floor --bridge    a page that times raw script-message round trips (see bench/bridge), prints
//                     the result as one JSON line on standard output and quits
//   floor --relay     the same, with the message handler in an isolated script world that page
//                     script reaches through DOM events: the engine's floor for the two-world
//                     arrangement the platform's bridge uses, without any of its native logic

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

#include "bridge/arrivals.hpp"
#include "floor_pages.hpp"

namespace {

struct Page {
  const char* path;
  const unsigned char* data;
  gsize size;
};

const Page kPages[] = {
    {"/index.html", floor_pages::kLoaderPage, sizeof floor_pages::kLoaderPage},
    {"/bridge.html", floor_pages::kBridgePage, sizeof floor_pages::kBridgePage},
};

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  for (const Page& page : kPages) {
    if (std::strcmp(path, page.path) != 0) continue;
    // Static data: the stream reads it in place.
    GInputStream* stream =
        g_memory_input_stream_new_from_data(page.data, static_cast<gssize>(page.size), nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(page.size), "text/html");
    g_object_unref(stream);
    return;
  }
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

bench::ArrivalLog arrivals;

constexpr const char* kRelayWorld = "floor-relay";

// The isolated world's half: forwards each call event to the handler, and its answer back.
constexpr const char* kRelayWorldScript = R"js((function () {
  var handler = window.webkit.messageHandlers.floor;
  document.addEventListener('floor-call', function (event) {
    var detail = event.detail;
    var colon = detail.indexOf(':');
    var id = detail.slice(0, colon);
    handler.postMessage(detail.slice(colon + 1)).then(function (answer) {
      document.dispatchEvent(new CustomEvent('floor-answer', { detail: id + ':' + answer }));
    });
  });
})();)js";

// The page's half: a promise per call, settled by the answer event that carries its id.
constexpr const char* kRelayPageScript = R"js((function () {
  var pending = new Map();
  var next = 1;
  document.addEventListener('floor-answer', function (event) {
    var detail = event.detail;
    var colon = detail.indexOf(':');
    var id = Number(detail.slice(0, colon));
    var call = pending.get(id);
    pending.delete(id);
    var value = JSON.parse(detail.slice(colon + 3));
    (detail.charAt(colon + 1) === '1' ? call.resolve : call.reject)(value);
  });
  window.floorRelay = function (text) {
    return new Promise(function (resolve, reject) {
      var id = next++;
      pending.set(id, { resolve: resolve, reject: reject });
      document.dispatchEvent(new CustomEvent('floor-call', { detail: id + ':' + text }));
    });
  };
})();)js";

void add_script(WebKitUserContentManager* content, const char* source, const char* world) {
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr)
            : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

void reply_with(WebKitScriptMessageReply* reply, JSCValue* message, const char* text) {
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(message), text);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
}

// What Halvorine answers each timed command with, so that page script settles every call of
// the floors the way it settles Halvorine's: resolved with null, or rejected with the text.
struct Answer {
  const char* command;
  bool ok;
  const char* text;  // JSON
};
constexpr Answer kAnswers[] = {
    {"show_window", true, "null"},
    {"window.set_size", false, "\"Command window.set_size not allowed by ACL\""},
    {"no_such_command", false, "\"Command no_such_command not found\""},
};

const Answer& answer_for(const char* message) {
  for (const Answer& answer : kAnswers) {
    char quoted[64];
    std::snprintf(quoted, sizeof quoted, "\"cmd\":\"%s\"", answer.command);
    if (std::strstr(message, quoted)) return answer;
  }
  return kAnswers[0];
}

// The raw round trip: answer every message at once with a fixed string. Through the relay the
// page reads "<ok>:<JSON>"; a raw refusal is the engine's own rejection of the message's promise.
gboolean on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                 gpointer relay) {
  arrivals.arrived();
  char* text = jsc_value_to_string(message);
  const Answer& answer = answer_for(text);
  g_free(text);
  if (relay) {
    char framed[96];
    std::snprintf(framed, sizeof framed, "%d:%s", answer.ok ? 1 : 0, answer.text);
    reply_with(reply, message, framed);
  } else if (answer.ok) {
    reply_with(reply, message, answer.text);
  } else {
    webkit_script_message_reply_return_error_message(reply, answer.text);
  }
  return TRUE;
}

gboolean on_mark(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                 gpointer) {
  char* label = jsc_value_to_string(message);
  arrivals.mark(label);
  g_free(label);
  reply_with(reply, message, "1:null");
  return TRUE;
}

gboolean on_report(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                   gpointer) {
  char* text = jsc_value_to_string(message);
  std::printf("%s\n", arrivals.report(text).c_str());
  std::fflush(stdout);
  g_free(text);
  webkit_script_message_reply_return_value(reply, message);
  gtk_main_quit();
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const bool relay = argc > 1 && std::strcmp(argv[1], "--relay") == 0;
  const bool bridge = relay || (argc > 1 && std::strcmp(argv[1], "--bridge") == 0);

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "app", serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), "app");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (bridge) {
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content, "floor", relay ? kRelayWorld : nullptr);
    if (relay) {
      add_script(content, kRelayWorldScript, kRelayWorld);
      add_script(content, kRelayPageScript, nullptr);
    }
    g_signal_connect(content, "script-message-with-reply-received::floor", G_CALLBACK(on_call),
                     GINT_TO_POINTER(relay));
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "floorMark",
                                                                           nullptr);
    g_signal_connect(content, "script-message-with-reply-received::floorMark", G_CALLBACK(on_mark),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "floorReport",
                                                                           nullptr);
    g_signal_connect(content, "script-message-with-reply-received::floorReport",
                     G_CALLBACK(on_report), nullptr);
  }
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Halvorine floor");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 1000, 600);
  GdkGeometry size{};
  size.min_width = size.max_width = 1000;
  size.min_height = size.max_height = 600;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &size,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view),
                           bridge ? "app://localhost/bridge.html" : "app://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
