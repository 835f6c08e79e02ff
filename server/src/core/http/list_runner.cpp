#include "core/http/list_runner.hpp"

#include "core/app.hpp"

namespace kelvane::http {
namespace {

std::string index_name(const ListDef& def, const std::string& key) {
  return def.table.name() + "_list_" + key;
}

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

}  // namespace

ListPlan plan_list(const ListDef& def, const ListQuery& q, std::int64_t company_id) {
  ListPlan plan;
  plan.where = "company_id = ?" + q.where;
  plan.values.push_back(db::Value::of(company_id));
  for (const auto& v : q.values) plan.values.push_back(v);
  if (!q.search.empty() && def.search) {
    auto cond = def.search(q.search);
    if (!cond.sql.empty()) {
      plan.where += " AND " + cond.sql;
      for (auto& v : cond.values) plan.values.push_back(std::move(v));
    }
  }
  // The id tie-break runs in the sort's direction, so the (company, column, id) index
  // yields the page in order.
  plan.order_by = q.order_by;
  if (q.sort != "id") plan.order_by += q.ascending ? ", id ASC" : ", id DESC";
  return plan;
}

Response run_list(Context& ctx, const ListDef& def) {
  const auto q = parse_list_query(ctx.req, def.spec);
  const auto& target = ctx.req.target;
  const auto mark = target.find('?');
  std::string key = "list:" + def.table.name() + ":" + std::to_string(ctx.company_id());
  if (mark != std::string::npos) key.append(target, mark, std::string::npos);
  auto& conn = ctx.db();
  Response res;
  res.body = conn.memo<std::string>(key, [&] {
    const auto plan = plan_list(def, q, ctx.company_id());
    const std::string from = " FROM " + def.table.name() + " WHERE " + plan.where;
    // Counted once per data version and condition, whatever page or sort is asked.
    const auto total = conn.memo<std::int64_t>("count:" + from + values_key(plan.values), [&] {
      auto count = conn.query_values("SELECT COUNT(*)" + from, plan.values);
      count.step();
      return count.i64(0);
    });
    json rows = json::array();
    if (total > q.offset()) {
      auto values = plan.values;
      values.push_back(db::Value::of(static_cast<std::int64_t>(q.limit)));
      values.push_back(db::Value::of(q.offset()));
      auto st = conn.query_values("SELECT " + def.table.select_list() + from + " ORDER BY " +
                                      plan.order_by + " LIMIT ? OFFSET ?",
                                  values);
      while (st.step()) rows.push_back(def.table.row_to_json(st));
    }
    return Response::json(paged(std::move(rows), total, q)).body;
  });
  return res;
}

void ensure_sort_indexes(db::Connection& conn, const ListDef& def) {
  for (const auto& [key, column] : def.spec.sort_columns) {
    if (key == "id") {
      db::ensure_index(conn, index_name(def, key), def.table.name(), "company_id, id");
    } else {
      db::ensure_index(conn, index_name(def, key), def.table.name(),
                       "company_id, " + column + ", id");
    }
  }
}

}  // namespace kelvane::http
