/*
 * Prepares mail that carries attachments, in two forms. enqueue_with_attachments puts each
 * attachment, base64-encoded with a cleaned filename, under "attachments" in the mail's JSON data
 * before calling enqueue. mime_message builds the full message text: header lines with CR/LF
 * removed, a subject as a base64 encoded word, a base64 text part, and a multipart/mixed body with
 * a random boundary when there are attachments.
 */
#include "core/mail/attachments.hpp"

#include <ctime>
#include <random>

namespace kelvane::mail {
namespace {

std::string header_safe(std::string s) {
  // Dropping CR and LF keeps each value on its own header line, so it cannot start a new header.
  std::erase_if(s, [](char c) { return c == '\r' || c == '\n'; });
  return s;
}

std::string safe_filename(const std::string& name) {
  std::string out;
  for (char c : name)
    out +=
        std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ? c : '_';
  return out.empty() ? "attachment" : out;
}

// Base64 broken into lines of 76 characters, as MIME wants.
std::string wrapped_base64(const std::string& bytes) {
  const auto b = base64(bytes);
  std::string out;
  // Each line of at most 76 characters ends with CRLF, and empty input gives empty output.
  for (std::size_t i = 0; i < b.size(); i += 76) out += b.substr(i, 76) + "\r\n";
  return out;
}

}  // namespace

std::string base64(const std::string& bytes) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The output length is 4*ceil(n/3); for example, 5 input bytes give 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += table[(n >> 18) & 63];
    out += table[(n >> 12) & 63];
    out += table[(n >> 6) & 63];
    out += table[n & 63];
  }
  // One byte left over gives two characters plus "==". Two bytes left over give three characters
  // plus "=".
  if (i < bytes.size()) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += table[(n >> 18) & 63];
    out += table[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? table[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::int64_t enqueue_with_attachments(db::Connection& db, Mail mail,
                                      const std::vector<Attachment>& attachments) {
  json list = json::array();
  for (const auto& a : attachments)
    list.push_back({{"filename", safe_filename(a.filename)},
                    {"content_type", a.content_type},
                    {"size", a.content.size()},
                    {"content_base64", base64(a.content)}});
  // Null or non-object data is replaced with an empty object so the key can be set. Other keys of
  // an existing object are kept.
  if (!mail.data.is_object()) mail.data = json::object();
  mail.data["attachments"] = list;
  return enqueue(db, mail);
}

std::string mime_message(const std::string& from, const std::string& to, const std::string& subject,
                         const std::string& body, const std::vector<Attachment>& attachments) {
  char date[64];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  // The time is taken in UTC, which matches the fixed +0000 offset.
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  std::string m;
  m += "Date: " + std::string(date) + "\r\n";
  m += "From: " + header_safe(from) + "\r\n";
  m += "To: " + header_safe(to) + "\r\n";
  m += "Subject: =?UTF-8?B?" + base64(header_safe(subject)) + "?=\r\n";
  m += "MIME-Version: 1.0\r\n";
  const auto text_part =
      "Content-Type: text/plain; charset=UTF-8\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n" +
      wrapped_base64(body);
  // Without attachments, the text part's headers follow the top-level headers directly, giving a
  // single-part message.
  if (attachments.empty()) return m + text_part;
  std::random_device rd;
  // Part bodies use only the base64 alphabet, which has no '_', so no body line can contain this
  // boundary.
  const auto boundary = "=_kelvane_" + std::to_string(rd()) + std::to_string(rd());
  m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
  m += "--" + boundary + "\r\n" + text_part;
  for (const auto& a : attachments) {
    const auto name = safe_filename(a.filename);
    m += "--" + boundary + "\r\n";
    m += "Content-Type: " + header_safe(a.content_type) + "; name=\"" + name + "\"\r\n";
    m += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n";
    m += "Content-Transfer-Encoding: base64\r\n\r\n" + wrapped_base64(a.content);
  }
  // The delimiter with a trailing "--" closes the multipart body.
  m += "--" + boundary + "--\r\n";
  return m;
}

}  // namespace kelvane::mail
