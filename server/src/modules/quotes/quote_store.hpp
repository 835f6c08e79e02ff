#pragma once
// Quotes in the database: reading the wizard's body, saving versions with their
// priced items, numbering, and the JSON the client reads. Writers run inside the
// caller's transaction; every read is scoped by company (404 for another company's).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/http/context.hpp"
#include "core/http/list_runner.hpp"
#include "modules/customers/customer_rules.hpp"

namespace kelvane::quotes {

struct ItemInput {
  std::string name;
  std::optional<std::string> unit;
  std::int64_t quantity_milli = 0;
  std::int64_t price_e4 = 0;
  std::string vat_rate = "VAT_23";
  std::optional<std::int64_t> discount_bp, margin_bp;
};

struct VersionInput {
  std::optional<std::int64_t> quote_id, quote_version_id;  // correction / edit
  std::optional<std::int64_t> customer_id;                 // a picked customer
  std::optional<customers::CustomerInput> new_customer;    // typed in the wizard
  json customer_snapshot = json::object();
  std::string title;
  std::optional<std::string> description, additional_notes, law_notes;
  std::optional<std::string> validity_date, creation_date, due_date, payment_method;
  std::string currency = "PLN";
  std::optional<bool> show_logo;
  json images = json::array();
  std::optional<std::int64_t> margin_bp;
  std::optional<std::string> client_budget, client_budget_currency;
  std::optional<std::int64_t> work_request_id, work_request_offer_id;
  std::vector<ItemInput> items;
};

// Throws ApiError 422 with every field error (items as "items.<n>.<field>").
VersionInput read_version(const json& body);

// "OF-2026-0007": per company and year.
std::string next_quote_number(db::Connection& conn, std::int64_t company_id, std::int64_t when);

// Customer snapshot of a stored customer of the company; nullopt when it is not one.
std::optional<json> customer_snapshot(db::Connection& conn, std::int64_t company_id,
                                      std::int64_t customer_id);

// Writes the version's fields and items and recomputes its totals; `version_id` 0 inserts
// a new version `number` of `quote_id`. Answers the version id.
std::int64_t save_version(db::Connection& conn, std::int64_t company_id, std::int64_t quote_id,
                          std::int64_t version_id, int number, const VersionInput& in,
                          std::int64_t user_id);

// Copies the active version's status, totals and dates onto the quote row.
void refresh_quote(db::Connection& conn, std::int64_t quote_id);

struct VersionRef {
  std::int64_t id, quote_id;
  int version;
  std::string status;
  std::optional<std::string> status_before_decision;
  std::optional<std::int64_t> converted_to_order_id, current_version_id;
  std::optional<std::int64_t> sent_at;
};
// 404 quote-version-not-found for another company's version.
VersionRef load_version(db::Connection& conn, std::int64_t company_id, std::int64_t version_id);
// 404 quote-not-found for another company's quote.
void check_quote(db::Connection& conn, std::int64_t company_id, std::int64_t quote_id);

// Sets a version's status, keeping the status held before a decision for undo.
void set_version_status(db::Connection& conn, const VersionRef& v, const std::string& status);

json version_json(db::Connection& conn, std::int64_t company_id, std::int64_t version_id);
json quote_json(db::Connection& conn, std::int64_t company_id, std::int64_t quote_id);
// The files of a quote, oldest first.
json quote_files_json(db::Connection& conn, std::int64_t quote_id);
const db::TextIndex& quotes_text_index();
// GET companies/quotes (list and board), run by the list runner.
const http::ListDef& quote_list_def();

// "123.45" of grosze.
std::string amount_text(std::int64_t minor);

}  // namespace kelvane::quotes
