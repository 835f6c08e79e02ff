/*
 * Sends one message over SMTP through libcurl and keeps the process-wide SMTP settings. smtp_send
 * builds the whole MIME text with mime_message, then libcurl pulls it in chunks through read_cb
 * while the transfer runs. The envelope sender and recipient go through angle first.
 * configure_smtp replaces the stored settings, and smtp_settings hands out a reference to them.
 */
#include "core/mail/smtp.hpp"

#include <curl/curl.h>

#include <cstring>

namespace kelvane::mail {
namespace {

// Cursor over the message being uploaded; data points at a string that must outlive the transfer.
struct Upload {
  const std::string* data;
  std::size_t pos = 0;
};

std::size_t read_cb(char* buffer, std::size_t size, std::size_t items, void* user) {
  auto* up = static_cast<Upload*>(user);
  const std::size_t room = size * items;
  // Bytes not yet handed over. Once pos reaches the end this is 0, and returning 0 tells libcurl
  // the upload is complete.
  const std::size_t left = up->data->size() - up->pos;
  const std::size_t n = left < room ? left : room;
  std::memcpy(buffer, up->data->data() + up->pos, n);
  up->pos += n;
  return n;
}

// Drops CR, LF and angle brackets before wrapping, so an address cannot add protocol lines or
// close the bracket early: "a>\r\nb" becomes "<ab>".
std::string angle(const std::string& address) {
  std::string a;
  for (char c : address)
    if (c != '\r' && c != '\n' && c != '<' && c != '>') a += c;
  return "<" + a + ">";
}

SmtpSettings& stored() {
  // Function-local static, built on first use, so the returned reference stays valid for the rest
  // of the run.
  static SmtpSettings s;
  return s;
}

}  // namespace

void configure_smtp(SmtpSettings settings) {
  stored() = std::move(settings);
}

const SmtpSettings& smtp_settings() {
  return stored();
}

std::string smtp_send(const SmtpSettings& smtp, const std::string& to, const std::string& subject,
                      const std::string& body, const std::vector<Attachment>& attachments) {
  CURL* curl = curl_easy_init();
  if (!curl) return "smtp-unavailable";
  const auto message = mime_message(smtp.from, to, subject, body, attachments);
  Upload up{&message};
  const std::string scheme = smtp.tls == "implicit" ? "smtps://" : "smtp://";
  const auto url = scheme + smtp.host + ":" + std::to_string(smtp.port);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  if (smtp.tls == "starttls")
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  if (!smtp.user.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, smtp.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, smtp.password.c_str());
  }
  const auto from = angle(smtp.from);
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
  curl_slist* rcpt = curl_slist_append(nullptr, angle(to).c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_cb);
  curl_easy_setopt(curl, CURLOPT_READDATA, &up);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
  // Keeps libcurl from using signals for its timeouts, which matters when it is called from
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  const CURLcode rc = curl_easy_perform(curl);
  // The recipient list and the handle are freed before the result code is turned into text.
  curl_slist_free_all(rcpt);
  curl_easy_cleanup(curl);
  return rc == CURLE_OK ? "" : std::string("smtp-failed: ") + curl_easy_strerror(rc);
}

}  // namespace kelvane::mail
