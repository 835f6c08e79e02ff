// The plan body of create and update: the payload must be a plan document object,
// the figures finite and in range, the links rows of the caller's company.
#include <cmath>

#include "core/http/field_reader.hpp"
#include "core/http/records.hpp"
#include "cute_plan.hpp"

namespace kelvane::cute_plan {
namespace {

const char* const kKinds[] = {"wood", "mdf", "ply", "glass", "stone", "custom"};

bool known_kind(const std::string& s) {
  for (const char* k : kKinds)
    if (s == k) return true;
  return false;
}

// A finite number in [lo, hi]; nullopt (with an error) otherwise.
std::optional<double> number(const json& body, const std::string& key, const std::string& code,
                             double lo, double hi, http::FieldReader& r) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return 0.0;
  if (!it->is_number()) {
    r.add(key, "cute-plan-" + code + "-must-be-a-number");
    return std::nullopt;
  }
  const double v = it->get<double>();
  if (!std::isfinite(v) || v < lo || v > hi) {
    r.add(key, "cute-plan-" + code + "-out-of-range");
    return std::nullopt;
  }
  return v;
}

bool table_exists(db::Connection& conn, const char* name) {
  auto st = conn.query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
                       std::string(name));
  return st.step();
}

// An id of a row of `table` in the caller's company, else the field error.
std::optional<std::int64_t> link(http::Context& ctx, http::FieldReader& r, const std::string& key,
                                 const char* table, const std::string& code) {
  auto id = r.id(key);
  if (!id) return std::nullopt;
  auto& conn = ctx.db();
  // A link to a module that is not installed cannot be checked and is refused.
  if (!table_exists(conn, table)) {
    r.add(key, code);
    return std::nullopt;
  }
  auto st = conn.query(std::string("SELECT 1 FROM ") + table + " WHERE id = ? AND company_id = ?",
                       *id, ctx.company_id());
  if (!st.step()) {
    r.add(key, code);
    return std::nullopt;
  }
  return id;
}

}  // namespace

PlanInput read_plan(http::Context& ctx, const json& body) {
  http::FieldReader r(body, "cute-plan");
  PlanInput in;
  if (!r.is_object()) throw http::ApiError::field("payload", "cute-plan-payload-must-be-an-object");
  in.name = r.text("name", kMaxNameChars).value_or("Nowy projekt");

  auto payload = body.find("payload");
  if (payload == body.end() || !payload->is_object()) {
    r.add("payload", "cute-plan-payload-must-be-an-object");
  } else if (payload->dump().size() > kMaxPayloadBytes) {
    r.add("payload", "cute-plan-payload-too-large");
  } else {
    in.payload = *payload;
  }

  in.customer_id = link(ctx, r, "customer_id", "customers", "cute-plan-customer-id-not-found");
  in.order_id = link(ctx, r, "order_id", "orders", "cute-plan-order-id-not-found");
  in.quote_id = link(ctx, r, "quote_id", "quotes", "cute-plan-quote-id-not-found");

  if (auto v = number(body, "part_count", "part-count", 0, 1e9, r))
    in.part_count = std::llround(*v);
  if (auto v = number(body, "sheet_count", "sheet-count", 0, 1e9, r))
    in.sheet_count = std::llround(*v);
  if (auto v = number(body, "total_cost", "total-cost", 0, 1e12, r)) in.total_cost = *v;
  if (auto v = number(body, "waste_percent", "waste-percent", 0, 100, r)) in.waste_percent = *v;

  in.primary_material = r.text("primary_material", 20);
  if (in.primary_material && !known_kind(*in.primary_material))
    r.add("primary_material", "cute-plan-primary-material-invalid");
  in.primary_sheet_size = r.text("primary_sheet_size", 40);
  if (body.contains("version") && !body["version"].is_null()) {
    if (!body["version"].is_number_integer() || body["version"].get<std::int64_t>() < 1)
      r.add("version", "cute-plan-version-must-be-an-integer");
    else
      in.version = body["version"].get<std::int64_t>();
  }
  r.throw_if_any();
  return in;
}

}  // namespace kelvane::cute_plan
