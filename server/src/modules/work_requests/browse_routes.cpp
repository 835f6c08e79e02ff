// The bidding side's view of the platform: every active request of other companies.
#include <map>

#include "core/db/search.hpp"
#include "core/http/list_query.hpp"
#include "core/text/fold.hpp"
#include "work_requests.hpp"

namespace kelvane::work_requests {
namespace {

using http::ApiError;
using http::Response;

// Each browse order is fixed; the id breaks ties so paging and the neighbours agree.
const std::map<std::string, std::string>& browse_orders() {
  // Every order ends on r.id DESC, so rows with equal keys keep one fixed sequence and a page
  // boundary never splits or repeats them. In the budget order, `r.budget_cents IS NULL` is 0 for
  // a set budget and 1 for none, so requests without a budget come after all priced ones. The
  // urgency order reads the generated urgency_rank column, from urgent 4 down to 1.
  static const std::map<std::string, std::string> orders = {
      {"newest", "r.created_at DESC, r.id DESC"},
      {"expiry_date", "r.expiry_date ASC, r.id DESC"},
      {"budget", "r.budget_cents IS NULL, r.budget_cents DESC, r.id DESC"},
      {"urgency", "r.urgency_rank DESC, r.created_at DESC, r.id DESC"},
  };
  return orders;
}

const http::ListSpec& browse_spec() {
  // Built once, on first use. The sort names are copied from browse_orders, so browse can look the
  // chosen name up there again with at() when it writes the ORDER BY.
  static const http::ListSpec spec = [] {
    http::ListSpec s;
    for (const auto& [name, order] : browse_orders()) s.sort_columns[name] = order;
    s.default_sort = "newest";
    // The city and country filters compare against lower(r.city) and upper(r.country), which is
    // why normalised cases the incoming values the same way. The last three filters list the only
    // values they accept.
    s.filters = {
        {"company_type_id", {"r.company_type_id", http::ListSpec::FilterType::integer, {}}},
        {"country", {"upper(r.country)", http::ListSpec::FilterType::text, {}}},
        {"city", {"lower(r.city)", http::ListSpec::FilterType::text, {}}},
        {"execution_mode",
         {"r.execution_mode",
          http::ListSpec::FilterType::text,
          {"asap", "flexible", "specific_date"}}},
        {"budget_type",
         {"r.budget_type", http::ListSpec::FilterType::text, {"fixed", "hourly", "negotiable"}}},
        {"urgency",
         {"r.urgency", http::ListSpec::FilterType::text, {"low", "medium", "high", "urgent"}}},
    };
    return s;
  }();
  return spec;
}

// Lower-cases the city filter and upper-cases the country one, so they match as typed.
http::Request normalised(const http::Request& req) {
  // ctx.req is const, so the casing is applied to a copy, and that copy is what gets parsed.
  http::Request copy = req;
  for (const char* key : {"city", "country"}) {
    if (!copy.has_query(key)) continue;
    auto v = copy.query_param(key);
    // key[1] is 'i' only for "city", which is lower-cased; "country" is upper-cased, so "Warszawa"
    // becomes "warszawa" and "pl" becomes "PL".
    for (auto& c : v) c = key[1] == 'i' ? std::tolower(c) : std::toupper(c);
    copy.query[key] = v;
  }
  return copy;
}

// Requests of every other company, active ones only. Not a company list: it reads the
// other companies' rows, so it runs its own statements on the list query's whitelist.
Response browse(Context& ctx) {
  const auto req = normalised(ctx.req);
  const auto q = http::parse_list_query(req, browse_spec());
  // The fixed part of the list is open status, an expiry date not before today, and never the
  // caller's own company. The two values below fill its first two placeholders, in that order.
  std::string where =
      " FROM work_requests r WHERE r.status = 'open' AND r.expiry_date >= ? AND r.company_id <> ?";
  std::vector<db::Value> values = {db::Value::of(today()), db::Value::of(ctx.company_id())};
  // A search that folds to empty adds no condition. Otherwise the folded text is matched inside
  // the stored search_text, with backslash as the LIKE escape.
  const auto folded = text::fold_text(q.search);
  if (!folded.empty()) {
    where += " AND r.search_text LIKE ? ESCAPE '\\'";
    values.push_back(db::Value::of(db::like_contains(folded)));
  }
  where += q.where;
  // The list query's conditions come after the fixed ones, and so do their values, so each ? still
  // meets its own value.
  values.insert(values.end(), q.values.begin(), q.values.end());
  // The count runs before LIMIT and OFFSET are added, so total covers every matching request, not
  // just this page.
  auto count = ctx.db().query_values("SELECT count(*)" + where, values);
  count.step();
  const auto total = count.i64(0);
  values.push_back(db::Value::of(static_cast<std::int64_t>(q.limit)));
  values.push_back(db::Value::of(q.offset()));
  auto st = ctx.db().query_values(
      "SELECT r.id" + where + " ORDER BY " + browse_orders().at(q.sort) + " LIMIT ? OFFSET ?",
      values);
  std::vector<std::int64_t> ids;
  while (st.step()) ids.push_back(st.i64(0));
  return Response::json(http::paged(requests_json(ctx, ids, false), total, q));
}

// One request: the caller's own, an active one of another company, or one the caller
// has an offer on (which stays readable after it closes).
Response one(Context& ctx) {
  const auto id = ctx.id_param("workRequestId", "work-request-id-not-found");
  const auto request = request_json(ctx, id, false);
  if (!request) throw ApiError::not_found("work-request-id-not-found");
  const bool own = (*request)["company"]["id"].get<std::int64_t>() == ctx.company_id();
  auto mine = ctx.db().query(
      "SELECT id FROM work_request_offers WHERE work_request_id = ? AND"
      " company_id = ?",
      id, ctx.company_id());
  json my_offer = nullptr;
  if (mine.step()) my_offer = offers_json(ctx, {mine.i64(0)}, true)[0];
  // A request that exists still answers 404 when it is not the caller's, is not active and has no
  // offer from the caller.
  if (!own && my_offer.is_null() && !(*request)["is_active"].get<bool>())
    throw ApiError::not_found("work-request-id-not-found");

  // Neighbours and the number follow the default browse order (newest first).
  auto created = ctx.db().query("SELECT created_at FROM work_requests WHERE id = ?", id);
  created.step();
  const auto created_at = created.i64(0);
  // Numbered placeholders let the statements below reuse ?1 and ?2. They add ?3 for created_at and
  // ?4 for the id in their own conditions.
  const std::string active =
      " FROM work_requests r WHERE r.status = 'open' AND r.expiry_date >= ?1 AND"
      " r.company_id <> ?2";
  const auto day = today();
  auto neighbour = [&](const std::string& cond, const std::string& order) -> json {
    auto st =
        ctx.db().query("SELECT r.id" + active + " AND " + cond + " ORDER BY " + order + " LIMIT 1",
                       day, ctx.company_id(), created_at, id);
    return st.step() ? json(st.i64(0)) : json(nullptr);
  };
  // Next is the following row in the newest-first list: an older row, or one with the same
  // created_at and a lower id. With rows (t=100,id=5), (t=100,id=3) and (t=90,id=8), and the
  // current row id 5, next is id 3 and previous is none.
  const auto next = neighbour("(r.created_at < ?3 OR (r.created_at = ?3 AND r.id < ?4))",
                              "r.created_at DESC, r.id DESC");
  const auto previous = neighbour("(r.created_at > ?3 OR (r.created_at = ?3 AND r.id > ?4))",
                                  "r.created_at ASC, r.id ASC");
  // The second column counts active rows at or before this one in newest-first order, which is its
  // 1-based position, so two newer rows give number 3. coalesce turns the NULL sum of an empty set
  // into 0.
  auto counts = ctx.db().query(
      "SELECT count(*), coalesce(sum(r.created_at > ?3 OR"
      " (r.created_at = ?3 AND r.id >= ?4)), 0)" +
          active,
      day, ctx.company_id(), created_at, id);
  counts.step();
  // The browse list leaves out the caller's own requests and inactive ones, so those get no
  // number.
  const bool listed = !own && (*request)["is_active"].get<bool>();
  return Response::json(
      {{"work_request_data", *request},
       {"my_offer", my_offer},
       {"navigation", {{"next_work_request_id", next}, {"previous_work_request_id", previous}}},
       {"work_requests_meta",
        {{"total_work_requests", counts.i64(0)},
         {"current_work_request_number", listed ? json(counts.i64(1)) : json(nullptr)}}}});
}

Response company_types(Context& ctx) {
  auto st = ctx.db().query("SELECT id, name FROM company_types ORDER BY id");
  json out = json::array();
  while (st.step()) out.push_back({{"id", st.i64(0)}, {"name", st.text(1)}});
  return Response::json(out);
}

}  // namespace

// Search results for this module are the caller's own requests in any status plus other companies'
// active ones, newest first and at most limit rows. total receives the count without the limit.
json search_category(Context& ctx, const std::string& like, int limit, std::int64_t& total) {
  // The escapes of the pattern are ASCII and survive folding.
  const std::string pattern = text::fold_text(like);
  const std::string where =
      " FROM work_requests r WHERE r.search_text LIKE ?1 ESCAPE '\\' AND (r.company_id = ?2 OR"
      " (r.status = 'open' AND r.expiry_date >= ?3))";
  auto count = ctx.db().query("SELECT count(*)" + where, pattern, ctx.company_id(), today());
  count.step();
  total = count.i64(0);
  auto st = ctx.db().query("SELECT r.id, r.title, r.status, r.urgency, r.city" + where +
                               " ORDER BY r.created_at DESC, r.id DESC LIMIT ?4",
                           pattern, ctx.company_id(), today(), static_cast<std::int64_t>(limit));
  json items = json::array();
  while (st.step()) {
    items.push_back({{"id", st.i64(0)},
                     {"title", st.text(1)},
                     {"status", st.text(2)},
                     {"urgency", st.text(3)},
                     {"city", st.text(4)}});
  }
  return items;
}

void install_browse_routes(App& app) {
  auto& r = app.router;
  using http::guard::company;
  // Company types need only a member guard, while the two request routes need the work_requests
  // view permission.
  r.get("companies/types", http::guard::member(), company_types);
  r.get("companies/work-requests", company("work_requests", "view"), browse);
  r.get("companies/work-requests/{workRequestId}", company("work_requests", "view"), one);
}

}  // namespace kelvane::work_requests
