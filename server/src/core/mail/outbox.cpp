/*
 * Writes mail into the mail_outbox table and reads it back as JSON lines. enqueue stores the
 * message with its data object serialised to text and the current time. dump reads the rows in
 * insertion order, turns stored times into ISO text and parses data back into JSON.
 */
#include "core/mail/outbox.hpp"

namespace kelvane::mail {

std::int64_t enqueue(db::Connection& db, const Mail& mail) {
  db.exec(
      "INSERT INTO mail_outbox (to_address, subject, body, kind, data, created_at) VALUES (?, ?, "
      "?, ?, ?, ?)",
      mail.to, mail.subject, mail.body, mail.kind, mail.data.dump(), db::now());
  // Read straight after the insert, so the id is that of the new row.
  return db.last_insert_id();
}

std::string dump(db::Connection& db, const std::string& to) {
  std::string out;
  auto st = db.query(
      "SELECT id, to_address, subject, body, kind, data, created_at, sent_at FROM mail_outbox"
      " WHERE (? = '' OR to_address = ? COLLATE NOCASE) ORDER BY id",
      to, to);
  while (st.step()) {
    json line = {{"id", st.i64(0)},
                 {"to", st.text(1)},
                 {"subject", st.text(2)},
                 {"body", st.text(3)},
                 {"kind", st.text(4)},
                 {"data", json::parse(st.text(5), nullptr, false)},
                 {"created_at", db::iso_time(st.i64(6))},
                 {"sent_at", st.is_null(7) ? json(nullptr) : json(db::iso_time(st.i64(7)))}};
    out += line.dump() + "\n";
  }
  return out;
}

}  // namespace kelvane::mail
