// GTK 3 + WebKitGTK 4.1 backend of the window shell.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bridge/capability.hpp"
#include "shell/download_name.hpp"
#include "shell/gtk_print.hpp"
#include "shell/platform.hpp"
#include "shell/trace.hpp"

namespace kelvane::shell {
namespace {

// A null s gives false, so callers may pass a URI that WebKit returned as null.
bool has_prefix(const char* s, const char* p) {
  return s && std::strncmp(s, p, std::strlen(p)) == 0;
}

// Wraps one pending page call. It holds references to the WebKit reply and the JS context. The
// first resolve or reject sends a result and releases both, and any later call does nothing. If
// neither ran, the destructor rejects the call, so the page's promise always settles.
class GtkReply final : public Reply {
 public:
  GtkReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply_(webkit_script_message_reply_ref(r)), ctx_(JSC_CONTEXT(g_object_ref(c))) {}
  ~GtkReply() override {
    if (reply_)
      webkit_script_message_reply_return_error_message(reply_, "the host dropped the call");
    release();
  }
  void resolve(std::string json) override {
    if (!reply_) return;
    // The page receives the JSON text as a JS string value, not as a parsed object.
    JSCValue* v = jsc_value_new_string(ctx_, json.c_str());
    webkit_script_message_reply_return_value(reply_, v);
    g_object_unref(v);
    release();
  }
  void reject(std::string message) override {
    if (!reply_) return;
    webkit_script_message_reply_return_error_message(reply_, message.c_str());
    release();
  }

 private:
  // Safe to call twice: reply_ becomes null and g_clear_object nulls ctx_.
  void release() {
    if (reply_) webkit_script_message_reply_unref(reply_);
    reply_ = nullptr;
    g_clear_object(&ctx_);
  }
  WebKitScriptMessageReply* reply_;
  JSCContext* ctx_;
};

class GtkPlatform final : public Platform {
 public:
  ~GtkPlatform() override { shutdown(); }

  std::string init(int* argc, char*** argv) override {
    // The web view paints in software (acceleration policy "never"), so nothing
    // here needs OpenGL: without these GTK probes GLX at display open and WebKit
    // sets up its DMA-BUF renderer, each loading the GL driver (with llvmpipe,
    // all of LLVM) before the first frame. A value the user set wins.
    g_setenv("GDK_GL", "disable", FALSE);
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    if (!gtk_init_check(argc, argv)) return "cannot open the display";
    return {};
  }
  void set_scheme_handler(SchemeHandler h) override { scheme_ = std::move(h); }
  void set_message_handler(MessageHandler h) override { messages_ = std::move(h); }

  // The returned expression evaluates to a function. Because postMessage is bound when the
  // expression runs, a later replacement of the handler's postMessage does not change it.
  std::string transport_js(std::string_view channel) const override {
    // Captured at document start, before any page script can replace it.
    std::string ch(channel);
    return "(() => { const h = window.webkit.messageHandlers['" + ch +
           "']; const p = h.postMessage.bind(h); return (m) => p(m); })()";
  }

  // Must follow a successful init. The options are kept in web_ because the signal callbacks and
  // emit read them later. The order of work is the web context, then the scheme and security
  // setup, then the content manager with its scripts, then the view, then the window, and finally
  // the first load.
  std::string open_window(const WindowOptions& w, const WebOptions& web) override {
    web_ = web;
    WebKitWebsiteDataManager* mgr =
        webkit_website_data_manager_new("base-data-directory", web.data_dir.c_str(),
                                        "base-cache-directory", web.cache_dir.c_str(), nullptr);
    // One page served from memory: WebKit's browser caches (back/forward pages, a large
    // decoded-resource cache) only hold memory here. The memory-pressure settings make the
    // web process drop its caches and collect garbage once it grows past what a business
    // screen needs, instead of at a share of the machine's RAM; nothing is ever killed.
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, 512);
    webkit_memory_pressure_settings_set_conservative_threshold(pressure, 0.25);
    webkit_memory_pressure_settings_set_strict_threshold(pressure, 0.5);
    webkit_memory_pressure_settings_set_kill_threshold(pressure, 0);
    webkit_memory_pressure_settings_set_poll_interval(pressure, 2);
    ctx_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", mgr,
                                           "memory-pressure-settings", pressure, nullptr));
    webkit_memory_pressure_settings_free(pressure);
    g_object_unref(mgr);
    webkit_web_context_set_cache_model(ctx_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    trace("web context created");
    // There is no destroy notify and the user data is this, so the platform must outlive the
    // context; shutdown drops ctx_ before the object goes away.
    webkit_web_context_register_uri_scheme(ctx_, web.scheme.c_str(), &GtkPlatform::on_scheme, this,
                                           nullptr);
    auto* sec = webkit_web_context_get_security_manager(ctx_);
    // The custom scheme is registered as secure and CORS-enabled in WebKit's security manager.
    webkit_security_manager_register_uri_scheme_as_secure(sec, web.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sec, web.scheme.c_str());
    g_signal_connect(ctx_, "download-started", G_CALLBACK(&GtkPlatform::on_download_started), this);
    if (web.automation) {
      webkit_web_context_set_automation_allowed(ctx_, TRUE);
      g_signal_connect(ctx_, "automation-started", G_CALLBACK(&GtkPlatform::on_automation_started),
                       this);
    }

    // The message channel exists only in the bridge world: page scripts, other
    // frames and remote documents never see it. Our two scripts are injected
    // into our own top-level documents only.
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(
        ucm, web.message_channel.c_str(), web.bridge_world.c_str());
    // The detailed signal name carries the channel, so this handler only receives that channel's
    // messages.
    std::string sig = "script-message-with-reply-received::" + web.message_channel;
    g_signal_connect(ucm, sig.c_str(), G_CALLBACK(&GtkPlatform::on_message), this);
    std::string allow = web.origin + "/*";
    const gchar* allow_list[] = {allow.c_str(), nullptr};
    WebKitUserScript* page =
        webkit_user_script_new(web.page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    WebKitUserScript* bridge = webkit_user_script_new_for_world(
        web.bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, web.bridge_world.c_str(), allow_list, nullptr);
    webkit_user_content_manager_add_script(ucm, bridge);
    webkit_user_content_manager_add_script(ucm, page);
    webkit_user_script_unref(bridge);
    webkit_user_script_unref(page);

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx_,
                                         "user-content-manager", ucm, "is-controlled-by-automation",
                                         web.automation ? TRUE : FALSE, nullptr));
    g_object_unref(ucm);
    // Sinking the floating reference gives view_ its own reference, so the view survives the
    // window's destruction until shutdown drops it.
    g_object_ref_sink(view_);
    trace("web view created");
    WebKitSettings* s = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(s, web.developer_tools);
    webkit_settings_set_enable_media_stream(s, TRUE);
    webkit_settings_set_allow_file_access_from_file_urls(s, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(s, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
    // With software painting, the GL probes that init turns off are never needed.
    webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkPlatform::on_decide_policy), this);
    g_signal_connect(view_, "create", G_CALLBACK(&GtkPlatform::on_create), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(&GtkPlatform::on_permission), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&GtkPlatform::on_web_process_gone),
                     this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkPlatform::on_load_changed), nullptr);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), w.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), w.width, w.height);
    GdkGeometry hints{};
    hints.min_width = w.min_width;
    hints.min_height = w.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(GTK_WINDOW(window_), w.resizable);
    if (w.centered) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    gtk_window_set_role(GTK_WINDOW(window_), w.label.c_str());
    if (!w.icon_name.empty()) gtk_window_set_icon_name(GTK_WINDOW(window_), w.icon_name.c_str());
    // Without a drag destination the view ignores files dropped on it.
    if (!w.file_drop) gtk_drag_dest_unset(GTK_WIDGET(view_));
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(window_, "destroy", G_CALLBACK(&GtkPlatform::on_window_destroyed), this);
    webkit_web_view_load_uri(view_, web.start_url.c_str());
    trace("load requested");
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
    return {};
  }

  // Calls web_.emit_script in the bridge world with the arguments id and payload. done runs once
  // when the call completes, whether it succeeded or failed, or at once when there is no view.
  void emit(std::uint32_t channel, std::string payload_json, std::function<void()> done) override {
    if (!view_) {
      if (done) done();
      return;
    }
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&b, "{sv}", "id", g_variant_new_uint32(channel));
    g_variant_builder_add(&b, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
    // The callback must outlive this call, so it moves to the heap and the completion lambda
    // deletes it.
    auto* cb = new std::function<void()>(std::move(done));
    webkit_web_view_call_async_javascript_function(
        view_, web_.emit_script.c_str(), -1, g_variant_builder_end(&b), web_.bridge_world.c_str(),
        nullptr, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer data) {
          auto* fn = static_cast<std::function<void()>*>(data);
          GError* err = nullptr;
          JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src),
                                                                              res, &err);
          if (v) g_object_unref(v);
          if (err) g_error_free(err);
          if (*fn) (*fn)();
          delete fn;
        },
        cb);
  }

  // Runs fn once on the main loop. The destroy notify frees the heap copy after the run, or if the
  // source is removed before it runs.
  void post(std::function<void()> fn) override {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer d) -> gboolean {
          (*static_cast<std::function<void()>*>(d))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)),
        [](gpointer d) { delete static_cast<std::function<void()>*>(d); });
  }

  bool launch_uri(const std::string& uri, std::string* error) override {
    GError* err = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err)) {
      if (error) *error = err ? err->message : "no handler";
      if (err) g_error_free(err);
      return false;
    }
    return true;
  }

  // Opens the folder containing the item with the default handler, without selecting the item. A
  // path with no parent opens the path itself.
  bool reveal_item(const std::string& path, std::string* error) override {
    GFile* f = g_file_new_for_path(path.c_str());
    GFile* parent = g_file_get_parent(f);
    char* uri = g_file_get_uri(parent ? parent : f);
    bool ok = launch_uri(uri, error);
    g_free(uri);
    if (parent) g_object_unref(parent);
    g_object_unref(f);
    return ok;
  }

  std::string current_uri() const override {
    const char* u = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return u ? u : "";
  }

  // After the window has been destroyed, window_ is null and the print dialog gets no parent.
  void print_pdf(std::string pdf, std::string title,
                 std::function<void(std::string, std::string)> done) override {
    print_pdf_document(window_ ? GTK_WINDOW(window_) : nullptr, std::move(pdf), std::move(title),
                       std::move(done));
  }

  // Blocks until on_window_destroyed quits the loop, and returns at once when no window was
  // opened.
  void run() override {
    if (window_) gtk_main();
  }

  // Every pointer is nulled, so the destructor's second call does no more than drain events.
  // window_ is cleared before the destroy, so the destroy handler finds nothing left to clear.
  void shutdown() override {
    if (window_) {
      GtkWidget* w = window_;
      window_ = nullptr;
      gtk_widget_destroy(w);
    }
    if (view_) {
      g_object_unref(view_);
      view_ = nullptr;
    }
    if (ctx_) {
      g_object_unref(ctx_);
      ctx_ = nullptr;
    }
    // Let the web and network processes see the teardown (local storage is flushed on close).
    for (int i = 0; i < 200 && g_main_context_pending(nullptr); ++i)
      g_main_context_iteration(nullptr, FALSE);
  }

 private:
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent e, gpointer) {
    static const char* names[] = {"load started", "load redirected", "load committed",
                                  "load finished"};
    // Only the four load events index the table.
    if (e >= 0 && e < 4) trace(names[e]);
  }

  static void on_window_destroyed(GtkWidget*, gpointer self) {
    static_cast<GtkPlatform*>(self)->window_ = nullptr;
    // Quitting is conditional, so a destroy after run has returned, as during shutdown, does not
    // call gtk_main_quit outside a loop.
    if (gtk_main_level() > 0) gtk_main_quit();
  }

  static void on_scheme(WebKitURISchemeRequest* req, gpointer self_) {
    auto* self = static_cast<GtkPlatform*>(self_);
    const char* method = webkit_uri_scheme_request_get_http_method(req);
    const char* path = webkit_uri_scheme_request_get_path(req);
    if (self->served_++ == 0) trace("first request");
    // A missing method is treated as GET and a missing path as "". Without a handler the request
    // fails with status 500.
    SchemeResponse r = self->scheme_ ? self->scheme_(method ? method : "GET", path ? path : "")
                                     : SchemeResponse{500, "", "", {}, "no handler"};
    // A non-empty error fails the request, with the status as the GError code. The body is not
    // sent.
    if (!r.error.empty()) {
      GError* err = g_error_new_literal(g_quark_from_static_string("kelvane-scheme"), r.status,
                                        r.error.c_str());
      webkit_uri_scheme_request_finish_error(req, err);
      g_error_free(err);
      return;
    }
    // The body moves to the heap so that GBytes can point into it without a copy. The free
    // function deletes the string once the last reference to the bytes is gone.
    auto* body = new std::string(std::move(r.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* resp =
        webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(resp, guint(r.status), nullptr);
    webkit_uri_scheme_response_set_content_type(resp, r.mime.c_str());
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (auto& [k, v] : r.headers) soup_message_headers_append(h, k.c_str(), v.c_str());
    // Replace runs after the loop, so r.mime overrides any Content-Type in r.headers.
    soup_message_headers_replace(h, "Content-Type", r.mime.c_str());
    webkit_uri_scheme_response_set_http_headers(resp, h);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(req, resp);
    g_object_unref(resp);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self_) {
    auto* self = static_cast<GtkPlatform*>(self_);
    // The handler may keep r and answer later. If every copy is dropped unanswered, GtkReply's
    // destructor rejects the call.
    auto r = std::make_shared<GtkReply>(reply, jsc_value_get_context(value));
    // Only string messages go on to the handler; anything else is rejected at once.
    if (!jsc_value_is_string(value)) {
      r->reject("malformed host call");
      return TRUE;
    }
    char* s = jsc_value_to_string(value);
    std::string body = s ? s : "";
    g_free(s);
    // The handler receives the view's current URI along with the body.
    if (self->messages_)
      self->messages_(self->current_uri(), std::move(body), r);
    else
      r->reject("no host handler");
    // Returning TRUE in every case tells WebKit the reply is handled here, now or later through r.
    return TRUE;
  }

  bool is_external_scheme(const char* uri) {
    return has_prefix(uri, "mailto:") || has_prefix(uri, "tel:");
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* d,
                                   WebKitPolicyDecisionType type, gpointer self_) {
    auto* self = static_cast<GtkPlatform*>(self_);
    // For the main document of a frame, a URL that bridge::with_root_path reports as lacking its
    // root path is dropped and reloaded under the returned URL. Any response WebKit cannot display
    // becomes a download.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* rd = WEBKIT_RESPONSE_POLICY_DECISION(d);
      // "kelvane://app" (no path) is shown as "kelvane://app/": our pages, their
      // scripts and the client's routes all live under the root path.
      if (webkit_response_policy_decision_is_main_frame_main_resource(rd)) {
        const char* uri =
            webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(rd));
        if (auto fixed = bridge::with_root_path(self->web_.origin, uri ? uri : "")) {
          webkit_policy_decision_ignore(d);
          // The load is posted to the main loop rather than started inside this handler. view_ is
          // checked again because shutdown may have run in between.
          self->post([self, u = *fixed] {
            if (self->view_) webkit_web_view_load_uri(self->view_, u.c_str());
          });
          return TRUE;
        }
      }
      if (!webkit_response_policy_decision_is_mime_type_supported(rd)) {
        webkit_policy_decision_download(d);
        return TRUE;
      }
      // FALSE leaves the response to WebKit's default handling.
      return FALSE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* nd = WEBKIT_NAVIGATION_POLICY_DECISION(d);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nd);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string app = self->web_.origin + "/";
    // Allowed targets are paths under the app origin, the app origin without its root path, http,
    // https, about, blob and data. Everything else is ignored, and mailto and tel are also handed
    // to the system.
    if (has_prefix(uri, app.c_str()) || bridge::with_root_path(self->web_.origin, uri ? uri : "") ||
        has_prefix(uri, "http://") || has_prefix(uri, "https://") || has_prefix(uri, "about:") ||
        has_prefix(uri, "blob:") || has_prefix(uri, "data:")) {
      webkit_policy_decision_use(d);
      return TRUE;
    }
    if (self->is_external_scheme(uri)) self->launch_uri(uri, nullptr);
    // file: (a file dropped outside a drop zone), javascript: and unknown schemes stay out.
    webkit_policy_decision_ignore(d);
    return TRUE;
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self_) {
    auto* self = static_cast<GtkPlatform*>(self_);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // No second view is ever created. http, https, mailto and tel targets open in the system's
    // default handler, and any other target is dropped.
    if (has_prefix(uri, "http://") || has_prefix(uri, "https://") || self->is_external_scheme(uri))
      self->launch_uri(uri, nullptr);
    return nullptr;  // one window only
  }

  static gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* req, gpointer self_) {
    auto* self = static_cast<GtkPlatform*>(self_);
    std::string app = self->web_.origin + "/";
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(req)) {
      auto* um = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(req);
      // Only camera-only requests are allowed, and only while the current page is under the app
      // origin; rfind with position 0 is a prefix test. Microphone, screen and mixed requests, and
      // every other permission, are denied.
      if (webkit_user_media_permission_is_for_video_device(um) &&
          !webkit_user_media_permission_is_for_audio_device(um) &&
          !webkit_user_media_permission_is_for_display_device(um) &&
          self->current_uri().rfind(app, 0) == 0) {
        webkit_permission_request_allow(req);
        return TRUE;
      }
    }
    webkit_permission_request_deny(req);
    return TRUE;
  }

  static void on_web_process_gone(WebKitWebView* view, WebKitWebProcessTerminationReason,
                                  gpointer self_) {
    auto* self = static_cast<GtkPlatform*>(self_);
    // reloads_ is never reset, so the view reloads once per process lifetime. A second termination
    // destroys the window, which ends run through on_window_destroyed.
    if (self->reloads_++ == 0) {
      webkit_web_view_reload(view);
      return;
    }
    std::fprintf(stderr, "kelvane: the web process stopped again; giving up\n");
    if (self->window_) gtk_widget_destroy(self->window_);
  }

  static void on_download_started(WebKitWebContext*, WebKitDownload* dl, gpointer self_) {
    g_signal_connect(dl, "decide-destination", G_CALLBACK(&GtkPlatform::on_decide_destination),
                     self_);
  }

  static gboolean on_decide_destination(WebKitDownload* dl, gchar* suggested, gpointer self_) {
    auto* self = static_cast<GtkPlatform*>(self_);
    std::string dir = self->web_.downloads_dir;
    // The folder is web_.downloads_dir if set, else the user's download directory, else
    // ~/Downloads.
    if (dir.empty()) {
      const char* d = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
      dir = d ? d : std::string(g_get_home_dir()) + "/Downloads";
    }
    g_mkdir_with_parents(dir.c_str(), 0700);
    // Example: a suggested name "Order A/17.pdf" becomes "Order A-17.pdf", and "Order A-17
    // (2).pdf" if that file exists.
    std::string path =
        unique_download_path(dir, sanitize_download_name(suggested ? suggested : ""));
    // WebKit receives a file URI. If conversion fails it gets the plain path. Overwriting is also
    // turned off, because the free path is chosen before WebKit writes the file.
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    webkit_download_set_allow_overwrite(dl, FALSE);
    webkit_download_set_destination(dl, uri ? uri : path.c_str());
    g_free(uri);
    // TRUE tells WebKit the destination has been decided here.
    return TRUE;
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self_) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Kelvane");
    webkit_application_info_set_version(info, 1, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // Automation drives the one existing view instead of creating a new one. The unary plus turns
    // the captureless lambda into a plain function pointer for G_CALLBACK.
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer s) {
                       return static_cast<GtkPlatform*>(s)->view_;
                     }),
                     self_);
  }

  SchemeHandler scheme_;
  MessageHandler messages_;
  // This is a copy of the open_window options, read by the signal callbacks and emit long after
  // that call.
  WebOptions web_;
  WebKitWebContext* ctx_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  // These count web process terminations, which allow one reload, and scheme requests, which trace
  // only the first.
  int reloads_ = 0;
  int served_ = 0;
};

}  // namespace

// Returns the GTK and WebKit implementation; init must succeed before open_window is called on it.
std::unique_ptr<Platform> make_platform() {
  return std::make_unique<GtkPlatform>();
}

}  // namespace kelvane::shell
