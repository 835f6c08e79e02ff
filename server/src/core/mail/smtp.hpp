// Delivery over SMTP through libcurl, used when the server is given an SMTP host.
// The password comes from a file setting and is never logged or answered.
#pragma once

#include <string>
#include <vector>

#include "core/mail/attachments.hpp"

namespace kelvane::mail {

struct SmtpSettings {
  std::string host;  // empty: mail stays in the outbox
  int port = 587;
  std::string tls = "starttls";  // "starttls", "implicit" (smtps) or "none"
  std::string user;
  std::string password;
  std::string from;  // the sender address
  bool enabled() const { return !host.empty(); }
};

// The server's SMTP settings, set once at start (before any request runs).
void configure_smtp(SmtpSettings settings);
const SmtpSettings& smtp_settings();

// Sends one message; answers an empty string, or a short reason (without secrets).
std::string smtp_send(const SmtpSettings& smtp, const std::string& to, const std::string& subject,
                      const std::string& body, const std::vector<Attachment>& attachments);

}  // namespace kelvane::mail
