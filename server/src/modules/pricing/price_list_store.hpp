#pragma once
// Reading and writing price lists, versions and items: every query of the price
// list routes lives here, always filtered by the caller's company.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/http/context.hpp"
#include "price_list_rules.hpp"
#include "pricing.hpp"

namespace kelvane::pricing {

// The price list of the caller's company as the API shows it; 404 otherwise.
json load_price_list(http::Context& ctx, std::int64_t id);
// The list's id after checking it belongs to the caller's company.
std::int64_t require_price_list(http::Context& ctx, std::int64_t id);
std::string price_list_currency(db::Connection& conn, std::int64_t id);

struct Version {
  std::int64_t id = 0;
  std::int64_t price_list_id = 0;
  int number = 0;
  std::string status;
  std::string source;
  std::optional<std::int64_t> base_version_id;
  std::optional<std::int64_t> source_version_id;
};
// A version of the list; 404 "version-not-found" when it is not.
Version require_version(db::Connection& conn, std::int64_t price_list_id, std::int64_t version_id);
std::optional<Version> find_version(db::Connection& conn, std::int64_t price_list_id,
                                    const char* status);
// A version without items, as listed in the history.
json version_json(db::Connection& conn, std::int64_t version_id);

struct StoredItem {
  std::int64_t id = 0;
  ItemInput in;
  std::optional<std::int64_t> effective_e4;
  std::optional<std::int64_t> inventory_item_id;
};
std::vector<StoredItem> load_items(db::Connection& conn, std::int64_t version_id);
// The items of these ids, in any order.
std::vector<StoredItem> load_items_by_id(db::Connection& conn,
                                         const std::vector<std::int64_t>& ids);
json item_json(const StoredItem& item);

std::int64_t insert_item(db::Connection& conn, std::int64_t version_id, const ItemInput& in,
                         int sort_order, std::optional<std::int64_t> inventory_item_id = {});
void update_item(db::Connection& conn, std::int64_t item_id, const ItemInput& in);

// Thrown when a second draft would be made; answered 409 with `draft_version_id`.
struct DraftConflict {
  std::int64_t id;
  http::Response response() const;
};

// A new draft (number = highest + 1) compared against the current version; throws
// DraftConflict when the list already has a draft.
std::int64_t create_draft(http::Context& ctx, std::int64_t price_list_id, const std::string& source,
                          std::optional<std::int64_t> source_version_id,
                          std::optional<std::string> document_name);
// Items of one version copied into another.
void copy_items(db::Connection& conn, std::int64_t from_version, std::int64_t to_version);

// Item changes against a base version (absent base: everything is new).
struct Diff {
  json items = json::array();    // with change_type, previous_values, changes
  json removed = json::array();  // base items the version no longer holds
  json summary;
};
Diff diff_versions(db::Connection& conn, std::optional<std::int64_t> base_id,
                   std::int64_t version_id);
// Recounts a version's items and its summary against its base.
void refresh_version_stats(db::Connection& conn, std::int64_t version_id);
// Puts the current items of the list into the price search, or takes them out.
void reindex_search(db::Connection& conn, std::int64_t price_list_id);

void require_draft(const Version& v);

}  // namespace kelvane::pricing
