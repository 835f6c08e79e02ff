/*
 * Performs one blocking GET on a private GLib main context and follows redirects by hand, so every
 * hop's address passes download_url_allowed before it is requested. The body is read in 64 KiB
 * pieces and passed to on_chunk, while a running byte count is held against max_bytes. A positive
 * Content-Length goes to on_start first. The result carries the status of the last response and an
 * error for any refusal, transport failure, size overrun, abort or exhausted redirect budget.
 */
#include <libsoup/soup.h>

#include "update/http.hpp"
#include "update/manifest.hpp"

namespace kelvane::update {

HttpResult http_get(const std::string& start_url, const HttpOptions& opts,
                    const std::function<void(std::optional<std::uint64_t>)>& on_start,
                    const std::function<bool(const char*, std::size_t)>& on_chunk) {
  HttpResult res;
  // Its own context and session: this runs on a worker thread.
  GMainContext* mc = g_main_context_new();
  // Making the new context the thread default means the synchronous session calls below iterate it
  // instead of the main thread's context. It is popped and released only after the session is
  // gone.
  g_main_context_push_thread_default(mc);
  SoupSession* session = soup_session_new_with_options(
      "timeout", 60u, "idle-timeout", 60u, "user-agent", "Kelvane-Updater/1.0", nullptr);
  // Without the decoder the body arrives exactly as sent, so the byte counts match Content-Length
  // and max_bytes limits the raw transfer.
  soup_session_remove_feature_by_type(session, SOUP_TYPE_CONTENT_DECODER);
  std::string url = start_url;
  // Hops 0 to 5 allow the first request plus five redirects. A redirect on hop 5 sets the error
  // and the loop ends, leaving the 3xx status in the result.
  for (int hop = 0; hop <= 5; ++hop) {
    if (!download_url_allowed(url, opts.allow_loopback_http)) {
      res.error = "refused non-https address: " + url;
      break;
    }
    SoupMessage* msg = soup_message_new("GET", url.c_str());
    if (!msg) {
      res.error = "invalid address: " + url;
      break;
    }
    soup_message_add_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
    GError* err = nullptr;
    GInputStream* in = soup_session_send(session, msg, nullptr, &err);
    if (!in) {
      res.error = err ? err->message : "request failed";
      if (err) g_error_free(err);
      g_object_unref(msg);
      break;
    }
    res.status = int(soup_message_get_status(msg));
    if (res.status >= 300 && res.status < 400) {
      const char* loc =
          soup_message_headers_get_one(soup_message_get_response_headers(msg), "Location");
      g_input_stream_close(in, nullptr, nullptr);
      g_object_unref(in);
      if (!loc) {
        g_object_unref(msg);
        res.error = "redirect without a location";
        break;
      }
      GUri* next = g_uri_parse_relative(soup_message_get_uri(msg), loc,
                                        GUriFlags(SOUP_HTTP_URI_FLAGS), nullptr);
      g_object_unref(msg);
      if (!next) {
        res.error = "bad redirect location";
        break;
      }
      char* s = g_uri_to_string(next);
      url = s;
      g_free(s);
      g_uri_unref(next);
      if (hop == 5) res.error = "too many redirects";
      continue;
    }
    auto* headers = soup_message_get_response_headers(msg);
    goffset len = soup_message_headers_get_content_length(headers);
    std::optional<std::uint64_t> total;
    // Any length that is not above zero leaves total empty. In that case on_start gets nullopt and
    // only the running count below enforces max_bytes.
    if (len > 0) total = std::uint64_t(len);
    // A declared size over the limit fails before on_start runs or any body byte is read.
    if (total && *total > opts.max_bytes) res.error = "download too large";
    if (res.error.empty() && on_start) on_start(total);
    std::size_t received = 0;
    char buf[64 * 1024];
    while (res.error.empty()) {
      gssize n = g_input_stream_read(in, buf, sizeof buf, nullptr, &err);
      if (n < 0) {
        res.error = err ? err->message : "read failed";
        if (err) g_clear_error(&err);
        break;
      }
      if (n == 0) break;
      received += std::size_t(n);
      if (received > opts.max_bytes) {
        res.error = "download too large";
        break;
      }
      if (on_chunk && !on_chunk(buf, std::size_t(n))) {
        res.error = "download aborted";
        break;
      }
    }
    g_input_stream_close(in, nullptr, nullptr);
    g_object_unref(in);
    g_object_unref(msg);
    break;
  }
  g_object_unref(session);
  g_main_context_pop_thread_default(mc);
  g_main_context_unref(mc);
  return res;
}

}  // namespace kelvane::update
