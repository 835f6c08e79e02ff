#include "core/http/list_runner.hpp"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "core/app.hpp"
#include "core/text/fold.hpp"

namespace kelvane::http {
namespace {

// Up to this many matches the page is read from the matches themselves and sorted;
// beyond it the sort's index is walked and stops at the page.
constexpr std::int64_t kSortMatchesUpTo = 1000;

std::string values_key(const std::vector<db::Value>& values) {
  std::string key;
  for (const auto& v : values) {
    switch (v.kind) {
      case db::Value::Kind::null:
        key.append("n");
        break;
      case db::Value::Kind::integer:
        key.append("i").append(std::to_string(v.i));
        break;
      case db::Value::Kind::real:
        key.append("r").append(std::to_string(v.d));
        break;
      case db::Value::Kind::text:
        key.append("t").append(std::to_string(v.s.size())).append(":").append(v.s);
        break;
    }
    key.push_back(';');
  }
  return key;
}

// The terms of a sort expression, split at top-level commas.
std::vector<std::string> sort_terms(const std::string& column) {
  std::vector<std::string> out;
  int depth = 0;
  std::string term;
  for (char c : column) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      out.push_back(text::trim(term));
      term.clear();
    } else {
      term.push_back(c);
    }
  }
  out.push_back(text::trim(term));
  return out;
}

std::string index_name(const ListDef& def, const std::string& key) {
  return def.table.name() + "_list_" + key;
}

// Counts outlive writes to other tables: every listed table has a change counter kept by
// triggers, and a count is shared by all connections until its own table changes.
struct SharedCounts {
  std::mutex mutex;
  std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>> by_key;  // version, count
};
SharedCounts& shared_counts() {
  static SharedCounts counts;
  return counts;
}

std::int64_t table_version(db::Connection& conn, const std::string& table) {
  auto st = conn.query("SELECT version FROM list_versions WHERE name = ?", table);
  return st.step() ? st.i64(0) : -1;
}

std::vector<db::Value> joined(std::vector<db::Value> a, const std::vector<db::Value>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A condition for counting: a filter over a few values ("+column", kept off its index so
// the page walks the sort's index) reads its own (company, column) index there.
std::string for_counting(std::string where) {
  for (auto at = where.find(" AND +"); at != std::string::npos; at = where.find(" AND +", at))
    where.erase(at + 5, 1);
  return where;
}

std::string counter_name(const ListDef& def) {
  return def.table.name() + ".company_id";
}

// The company's rows as counted by triggers (0 when it has none).
const char* kCounterSql =
    "SELECT coalesce((SELECT n FROM list_counts WHERE name = ? AND scope = ?), 0)";

}  // namespace

std::vector<std::string> sort_index_columns(const std::string& key, const std::string& column) {
  if (key == "id" || column == "id") return {"company_id, id"};
  const auto terms = sort_terms(column);
  std::string asc = "company_id";
  for (const auto& t : terms) asc += ", " + t;
  if (terms.size() == 1) return {asc + ", id"};
  // "a, b DESC, id DESC" is not the reverse of "a, b, id": it needs an index of its own.
  std::string desc = "company_id";
  for (std::size_t i = 0; i < terms.size(); ++i)
    desc += ", " + terms[i] + (i + 1 == terms.size() ? " DESC" : "");
  return {asc + ", id", desc + ", id DESC"};
}

ListPlan plan_list(const ListDef& def, const ListQuery& q, std::int64_t company_id,
                   const Request* req) {
  ListPlan plan;
  plan.filter_where = "company_id = ?" + q.where;
  plan.filter_values.push_back(db::Value::of(company_id));
  for (const auto& v : q.values) plan.filter_values.push_back(v);
  if (def.conditions && req) {
    db::Condition add;
    def.conditions(*req, add);
    plan.filter_where += add.sql;
    for (auto& v : add.values) plan.filter_values.push_back(std::move(v));
  }
  plan.where = plan.filter_where;
  plan.values = plan.filter_values;
  if (!def.text_index.name.empty()) {
    const auto raw = text::trim(q.search);
    const auto folded = text::trim(text::fold_text(raw));
    if (!raw.empty() && folded.empty()) {
      plan.no_match = true;  // nothing of it survives folding, so nothing can contain it
    } else if (!folded.empty()) {
      auto m = db::company_matches(def.text_index, company_id, folded);
      if (m.sql.empty()) {
        // One or two characters that are not letters or digits: compared on the column.
        m = db::contains_folded("", def.text_index.column, folded);
        plan.where.append(" AND ").append(m.sql);
      } else {
        plan.matches = m.sql;
        plan.match_values = m.values;
        plan.where.append(" AND +id IN (").append(m.sql).append(")");
      }
      for (auto& v : m.values) plan.values.push_back(std::move(v));
    }
  } else if (!q.search.empty() && def.search) {
    auto cond = def.search(q.search);
    if (!cond.sql.empty()) {
      plan.where += " AND " + cond.sql;
      for (auto& v : cond.values) plan.values.push_back(std::move(v));
    }
  }
  // The id tie-break runs in the sort's direction, so the (company, column, id) index
  // yields the page in order.
  plan.order_by = q.order_by;
  if (q.sort != "id" && def.spec.sort_columns.at(q.sort) != "id")
    plan.order_by += q.ascending ? ", id ASC" : ", id DESC";
  return plan;
}

ListSql list_sql(const ListDef& def, const ListPlan& plan, std::int64_t total) {
  const std::string& table = def.table.name();
  const std::string select = def.rows ? std::string("id") : def.table.select_list();
  ListSql out;
  out.count = "SELECT COUNT(*) FROM " + table + " WHERE " + for_counting(plan.where);
  out.count_values = plan.values;
  if (plan.where == "company_id = ?") {
    out.count = kCounterSql;
    out.count_values = {db::Value::of(counter_name(def)), plan.values.front()};
  }
  out.page = "SELECT " + select + " FROM " + table + " WHERE " + plan.where;
  out.page_values = plan.values;
  if (!plan.matches.empty()) {
    // A search with no other filter is counted in its index alone.
    if (plan.filter_where == "company_id = ?") {
      out.count = "SELECT COUNT(*) FROM (" + plan.matches + ")";
      out.count_values = plan.match_values;
    } else {
      out.count = "SELECT COUNT(*) FROM " + table + " WHERE id IN (" + plan.matches + ") AND " +
                  for_counting(plan.filter_where);
      out.count_values = joined(plan.match_values, plan.filter_values);
    }
    if (total <= kSortMatchesUpTo) {
      // Few matches: read them by id and sort them, instead of walking the company.
      out.page = "SELECT " + select + " FROM " + table + " WHERE id IN (" + plan.matches +
                 ") AND " + plan.filter_where;
      out.page_values = joined(plan.match_values, plan.filter_values);
    }
  }
  out.page += " ORDER BY " + plan.order_by + " LIMIT ? OFFSET ?";
  return out;
}

namespace {

// When a search of three characters or more matches a quarter of the company's rows or
// more, the page is near the start of the sort's index: checking each row's search column
// on the way costs less than gathering every match first (a trigram match is a substring
// of the folded column).
std::optional<ListSql> dense_page(Context& ctx, const ListDef& def, const ListPlan& plan,
                                  const ListQuery& q, std::int64_t total) {
  if (plan.matches.empty() || total <= kSortMatchesUpTo) return std::nullopt;
  const auto folded = text::trim(text::fold_text(text::trim(q.search)));
  if (text::utf8_length(folded) < 3) return std::nullopt;
  auto st = ctx.db().query(kCounterSql, counter_name(def), ctx.company_id());
  if (!st.step() || total * 4 < st.i64(0)) return std::nullopt;
  const std::string select = def.rows ? std::string("id") : def.table.select_list();
  ListSql sql;
  sql.page = "SELECT " + select + " FROM " + def.table.name() + " WHERE " + plan.filter_where +
             " AND instr(" + def.text_index.column + ", ?) > 0 ORDER BY " + plan.order_by +
             " LIMIT ? OFFSET ?";
  sql.page_values = plan.filter_values;
  sql.page_values.push_back(db::Value::of(folded));
  return sql;
}

}  // namespace

Response run_list(Context& ctx, const ListDef& def) {
  const auto q = parse_list_query(ctx.req, def.spec);
  const auto plan = plan_list(def, q, ctx.company_id(), &ctx.req);
  const auto& target = ctx.req.target;
  const auto mark = target.find('?');
  std::string key = "list:" + def.table.name() + ":" + std::to_string(ctx.company_id());
  if (mark != std::string::npos) key.append(target, mark, std::string::npos);
  // Conditions may depend on more than the query string (today's date).
  key.push_back('|');
  key += values_key(plan.values);
  auto& conn = ctx.db();
  Response res;
  res.body = conn.memo<std::string>(key, [&] {
    // Counted once per data version and condition, whatever page or sort is asked.
    const auto counting = list_sql(def, plan, 0);
    const std::string count_key = "count:" + counting.count + values_key(counting.count_values);
    auto count_now = [&] {
      auto count = conn.query_values(counting.count, counting.count_values);
      count.step();
      return count.i64(0);
    };
    auto count_shared = [&] {
      // The version is read before counting: a write in between makes the count newer
      // than its label, which only costs a recount.
      const auto version = table_version(conn, def.table.name());
      if (version < 0) return count_now();
      auto& shared = shared_counts();
      const std::string key = ctx.app.db.path() + "\n" + count_key;
      {
        std::lock_guard lock(shared.mutex);
        if (auto it = shared.by_key.find(key);
            it != shared.by_key.end() && it->second.first == version)
          return it->second.second;
      }
      const auto n = count_now();
      std::lock_guard lock(shared.mutex);
      if (shared.by_key.size() >= 10000) shared.by_key.clear();
      shared.by_key[key] = {version, n};
      return n;
    };
    const auto total =
        plan.no_match ? std::int64_t{0} : conn.memo<std::int64_t>(count_key, count_shared);
    json rows = json::array();
    if (total > q.offset()) {
      auto sql = list_sql(def, plan, total);
      if (auto dense = dense_page(ctx, def, plan, q, total)) sql = std::move(*dense);
      sql.page_values.push_back(db::Value::of(static_cast<std::int64_t>(q.limit)));
      sql.page_values.push_back(db::Value::of(q.offset()));
      std::vector<std::int64_t> ids;
      {
        auto st = conn.query_values(sql.page, sql.page_values);
        while (st.step()) {
          if (def.rows)
            ids.push_back(st.i64(0));
          else
            rows.push_back(def.table.row_to_json(st));
        }
      }
      if (def.rows) rows = def.rows(ctx, ids);
    }
    return Response::json(paged(std::move(rows), total, q)).body;
  });
  return res;
}

namespace {
std::vector<const ListDef*>& lists() {
  static std::vector<const ListDef*> all;
  return all;
}
}  // namespace

const std::vector<const ListDef*>& registered_lists() {
  return lists();
}

void ensure_sort_indexes(db::Connection& conn, const ListDef& def) {
  for (const auto& [key, column] : def.spec.sort_columns) {
    const auto indexes = sort_index_columns(key, column);
    for (std::size_t i = 0; i < indexes.size(); ++i)
      db::ensure_index(conn, index_name(def, key) + (i == 0 ? "" : "_desc"), def.table.name(),
                       indexes[i]);
  }
  const auto& t = def.table.name();
  // Counts of a filter over a few values read a range of its own index.
  // An expression no index may hold (a subquery, a clock) leaves them walking the rows.
  for (const auto& [name, filter] : def.spec.filters) {
    if (filter.type != ListSpec::FilterType::boolean && filter.allowed.empty()) continue;
    std::string lower = filter.column;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.find("select") != std::string::npos) continue;
    try {
      db::ensure_index(conn, t + "_list_filter_" + name, t, "company_id, " + filter.column);
    } catch (const std::exception&) {
    }
  }
  std::string script =
      "CREATE TABLE IF NOT EXISTS list_versions (name TEXT PRIMARY KEY, version INTEGER NOT NULL) "
      "WITHOUT ROWID;\nINSERT OR IGNORE INTO list_versions (name, version) VALUES ('" +
      t + "', 0);\n";
  for (const char* event : {"INSERT", "DELETE", "UPDATE"}) {
    script += std::string("CREATE TRIGGER IF NOT EXISTS ") + t + "_list_version_" + event +
              " AFTER " + event + " ON " + t +
              " BEGIN UPDATE list_versions SET version = version + 1 WHERE name = '" + t +
              "'; END;\n";
  }
  // The rows of each company, kept by triggers and refilled from the table at every start,
  // so the plain list is never counted row by row.
  const auto name = counter_name(def);
  const std::string trigger = "CREATE TRIGGER IF NOT EXISTS " + t + "_list_count_";
  const std::string add =
      "INSERT INTO list_counts (name, scope, n) VALUES ('" + name +
      "', new.company_id, 1) ON CONFLICT (name, scope) DO UPDATE SET n = n + 1;";
  const std::string drop =
      "UPDATE list_counts SET n = n - 1 WHERE name = '" + name + "' AND scope = old.company_id;";
  const std::string moved =
      " AFTER UPDATE OF company_id ON " + t + " WHEN old.company_id IS NOT new.company_id AND ";
  script +=
      "CREATE TABLE IF NOT EXISTS list_counts (name TEXT NOT NULL, scope INTEGER NOT NULL, "
      "n INTEGER NOT NULL, PRIMARY KEY (name, scope)) WITHOUT ROWID;\n" +
      trigger + "insert AFTER INSERT ON " + t + " WHEN new.company_id IS NOT NULL BEGIN " + add +
      " END;\n" + trigger + "delete AFTER DELETE ON " + t +
      " WHEN old.company_id IS NOT NULL BEGIN " + drop + " END;\n" + trigger + "move_out" + moved +
      "old.company_id IS NOT NULL BEGIN " + drop + " END;\n" + trigger + "move_in" + moved +
      "new.company_id IS NOT NULL BEGIN " + add + " END;\nDELETE FROM list_counts WHERE name = '" +
      name + "';\nINSERT INTO list_counts (name, scope, n) SELECT '" + name +
      "', company_id, COUNT(*) FROM " + t + " WHERE company_id IS NOT NULL GROUP BY company_id;\n";
  conn.exec_script(script);
  {
    // A new database (tests open several in turn) starts its versions again.
    auto& shared = shared_counts();
    std::lock_guard lock(shared.mutex);
    shared.by_key.clear();
  }
  auto& all = lists();
  if (std::find(all.begin(), all.end(), &def) == all.end()) all.push_back(&def);
}

}  // namespace kelvane::http
