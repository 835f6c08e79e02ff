// Listing numbers, slugs and the folded search text of items.
#include <sodium.h>

#include <ctime>

#include "core/text/fold.hpp"
#include "inventory.hpp"

namespace kelvane::inventory {

// Picks each character uniformly from a 32-character alphabet with libsodium's
// randombytes_uniform; `sizeof - 1` leaves out the terminating NUL, so the terminator is never
// drawn.
std::string random_ending(std::size_t length) {
  static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string out(length, 'A');
  for (auto& c : out) c = kAlphabet[randombytes_uniform(sizeof(kAlphabet) - 1)];
  return out;
}

// Builds "INV-", the four-digit UTC year, the two-digit month and a random ending, and retries
// until no item has that number. The first 20 attempts use 5 characters and every later attempt
// uses 8, so retries can still succeed once a month's short endings fill up. The loop has no upper
// bound.
std::string new_listing_number(db::Connection& conn) {
  const std::time_t now = db::now();
  std::tm tm{};
  gmtime_r(&now, &tm);
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "INV-%04d-%02d-", tm.tm_year + 1900, tm.tm_mon + 1);
  // Inside the caller's write transaction, so the check and the insert cannot interleave
  // with another writer; the UNIQUE column is the last guard.
  for (int attempt = 0;; ++attempt) {
    std::string number = prefix + random_ending(attempt < 20 ? 5 : 8);
    auto st = conn.query("SELECT 1 FROM inventory_items WHERE listing_number = ?", number);
    if (!st.step()) return number;
  }
}

// Folds the name, keeps letters and digits in lower case, and turns each run of other characters
// into one dash. Leading dashes are never added and trailing ones are trimmed, so "  Oak  Table! "
// becomes "oak-table". A name with no letters or digits gives "typ".
std::string slugify(const std::string& name) {
  const std::string folded = text::fold_text(name);
  std::string out;
  for (unsigned char c : folded) {
    if (std::isalnum(c)) {
      out += static_cast<char>(std::tolower(c));
    } else if (!out.empty() && out.back() != '-') {
      out += '-';
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out.empty() ? "typ" : out;
}

// Folds name, sku, listing number and location, and ends each with the \x1f separator, so a
// contiguous search term cannot run from the end of one field into the next. Returns an empty
// string when the item does not exist.
std::string item_search_text(db::Connection& conn, std::int64_t item_id) {
  auto st = conn.query(
      "SELECT name, coalesce(sku, ''), listing_number, coalesce(location, '') FROM inventory_items "
      "WHERE id = ?",
      item_id);
  if (!st.step()) return "";
  std::string s;
  for (int i = 0; i < 4; ++i) s += text::fold_text(st.text(i)) + "\x1f";
  return s;
}

void refresh_search_text(db::Connection& conn, std::int64_t item_id) {
  conn.exec("UPDATE inventory_items SET search_text = ? WHERE id = ?",
            item_search_text(conn, item_id), item_id);
}

}  // namespace kelvane::inventory
