// Mail with files: the outbox keeps each attachment (name, type, base64 content) in
// the message's data, so a tool reading the outbox sees exactly what would be sent;
// mime_message() builds the RFC 5322 text for SMTP delivery.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/mail/outbox.hpp"

namespace kelvane::mail {

struct Attachment {
  std::string filename;  // plain ASCII; anything else is replaced
  std::string content_type;
  std::string content;  // raw bytes
};

std::string base64(const std::string& bytes);

// Inside the caller's transaction; the attachments go to data["attachments"].
std::int64_t enqueue_with_attachments(db::Connection& db, Mail mail,
                                      const std::vector<Attachment>& attachments);

// The whole message (headers and a multipart/mixed body when there are attachments).
// Header values lose CR and LF; the subject is encoded as UTF-8 words.
std::string mime_message(const std::string& from, const std::string& to, const std::string& subject,
                         const std::string& body, const std::vector<Attachment>& attachments);

}  // namespace kelvane::mail
