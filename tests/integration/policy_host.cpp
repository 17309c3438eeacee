// A platform program under Halvorine's access policy, with the built-in groups and a link opener
// that records URLs instead of launching them. Its local page checks what the policy admits and
// refuses, and asks this program for real Ctrl-, Shift- and plain clicks on its links, which GTK
// delivers to the web view like clicks of the mouse. One line per case; non-zero exit on failure.
//
// With --desktop-handler the opener launches each URL with the desktop's default handler as well,
// so that a script can check what a registered handler received (see opens-with-desktop-handler).

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "halvorine_policy.hpp"
#include "page_report.hpp"
#include "platform/app.hpp"
#include "platform/plugins/groups.hpp"
#include "platform/plugins/opener.hpp"
#include "policy_test_assets/embedded_assets.hpp"

namespace {

using nlohmann::json;

constexpr const char* kRemote = "https://remote.invalid";
constexpr guint kPageDeadlineSeconds = 45;
// The default handler starts as a process of its own: give the last launches time to get going
// before the program ends.
constexpr guint kLaunchGraceMilliseconds = 1000;

bool launch_with_desktop = false;

int failures = -1;  // until the page reports
std::vector<std::string> opened;
guint32 event_time = 0;

struct ClickRequest {
  double x;
  double y;
  guint modifiers;
};

platform::Context make_context() {
  platform::AppConfiguration config;
  config.product_name = "policy-host";
  config.identifier = "test.platform.policy-host";
  config.with_global_bridge = true;
  config.remote_url = kRemote;
  platform::WindowDefinition window;  // labelled "main"
  window.title = "policy host";
  window.width = 640;
  window.height = 480;
  window.incognito = true;
  config.windows = {window};
  platform::AccessPolicy policy = halvorine::make_access_policy(kRemote);
  return platform::Context{std::move(config), std::move(policy), policy_test::embedded_assets()};
}

GtkWidget* the_web_view() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* view = nullptr;
  for (GList* item = toplevels; item && !view; item = item->next) {
    if (GTK_IS_BIN(item->data)) view = gtk_bin_get_child(GTK_BIN(item->data));
  }
  g_list_free(toplevels);
  return view;
}

// A press and release of the primary button at (x, y) of the view, as the display server would
// deliver them.
void click(double x, double y, guint modifiers) {
  GtkWidget* view = the_web_view();
  GdkWindow* target = view ? gtk_widget_get_window(view) : nullptr;
  if (!target) return;
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(target)));
  int root_x = 0;
  int root_y = 0;
  gdk_window_get_root_coords(target, static_cast<int>(x), static_cast<int>(y), &root_x, &root_y);
  // Far apart in time, so no two clicks count as a double click.
  event_time = event_time ? event_time + 2000 : static_cast<guint32>(g_get_monotonic_time() / 1000);
  for (GdkEventType type : {GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    if (type == GDK_MOTION_NOTIFY) {
      event->motion.window = GDK_WINDOW(g_object_ref(target));
      event->motion.send_event = TRUE;
      event->motion.time = event_time;
      event->motion.x = x;
      event->motion.y = y;
      event->motion.x_root = root_x;
      event->motion.y_root = root_y;
      event->motion.state = modifiers;
    } else {
      event->button.window = GDK_WINDOW(g_object_ref(target));
      event->button.send_event = TRUE;
      event->button.time = event_time + (type == GDK_BUTTON_RELEASE ? 50 : 10);
      event->button.x = x;
      event->button.y = y;
      event->button.x_root = root_x;
      event->button.y_root = root_y;
      event->button.button = 1;
      event->button.state = modifiers | (type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0);
    }
    gdk_event_set_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

bool handle(platform::Invocation invocation) {
  const std::string& name = invocation.name;
  const json* args = std::get_if<json>(&invocation.body);
  if (name == "click" && args) {
    guint modifiers = 0;
    if (args->value("ctrl", false)) modifiers |= GDK_CONTROL_MASK;
    if (args->value("shift", false)) modifiers |= GDK_SHIFT_MASK;
    auto* request =
        new ClickRequest{args->at("x").get<double>(), args->at("y").get<double>(), modifiers};
    // Not from inside the bridge's own callback: the click goes out from the event loop.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          const auto* request = static_cast<const ClickRequest*>(data);
          click(request->x, request->y, request->modifiers);
          return G_SOURCE_REMOVE;
        },
        request, [](gpointer data) { delete static_cast<ClickRequest*>(data); });
    invocation.responder.resolve("null");
    return true;
  }
  if (name == "opened") {
    invocation.responder.resolve(json(opened).dump());
    return true;
  }
  if (name == "report" && args) {
    failures = print_page_report(args->at("results"));
    invocation.responder.resolve("null");
    platform::Window& window = invocation.webview.window();
    if (!launch_with_desktop) {
      (void)window.request_close();
      return true;
    }
    g_timeout_add(
        kLaunchGraceMilliseconds,
        [](gpointer window) -> gboolean {
          (void)static_cast<platform::Window*>(window)->request_close();
          return G_SOURCE_REMOVE;
        },
        &window);
    return true;
  }
  return false;
}

// What the opener hands its URLs to. The page waits on the list of hand-overs either way; with
// the desktop's launcher each URL also goes on to the default handler.
platform::plugins::OpenerServices opener_services() {
  platform::plugins::OpenerServices services{
      [](const std::string& url, const std::optional<std::string>&) -> platform::Result<> {
        opened.push_back(url);
        return {};
      },
      [](const std::string&) -> platform::Result<> { return platform::fail("not in this test"); }};
  if (launch_with_desktop) {
    services.open_url = [launch = platform::plugins::OpenerServices::desktop().open_url](
                            const std::string& url, const std::optional<std::string>& with) {
      opened.push_back(url);
      platform::Result<> launched = launch(url, with);
      if (!launched)
        std::fprintf(stderr, "policy_host: launching %s: %s\n", url.c_str(),
                     launched.error().message.c_str());
      return launched;
    };
  }
  return services;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--desktop-handler") == 0) {
    launch_with_desktop = true;
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: policy_host [--desktop-handler]\n");
    return 2;
  }
  platform::Builder builder = platform::Builder::with_defaults();
  for (platform::Plugin& group : platform::plugins::builtin_groups())
    builder.plugin(std::move(group));
  builder.plugin(platform::plugins::opener(opener_services()));
  builder.invoke_handler(handle);
  auto app = std::move(builder).build(make_context());
  if (!app) {
    std::fprintf(stderr, "policy_host: %s\n", app.error().message.c_str());
    return 2;
  }
  // A click that navigated the page away would leave nobody to report: fail instead of hanging.
  g_timeout_add_seconds(
      kPageDeadlineSeconds,
      [](gpointer) -> gboolean {
        std::printf("FAIL the page did not report within %u s (did a click navigate it away?)\n",
                    kPageDeadlineSeconds);
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  const int status = app->run();
  std::printf("%d failed\n", failures);
  std::fflush(stdout);
  return status == 0 && failures == 0 ? 0 : 1;
}
