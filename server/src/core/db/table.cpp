/*
 * Generates SQL and JSON for a described table. The constructor builds the select list once, and
 * row_to_json reads result columns in that same order. insert, update and remove build statements
 * from column names checked against a strict character set, bind every value as a parameter, and
 * limit update and remove to one company.
 */
#include "core/db/table.hpp"

#include <stdexcept>

namespace kelvane::db {

Table::Table(std::string name, std::vector<Column> columns)
    : name_(std::move(name)), columns_(std::move(columns)), select_("id") {
  for (const auto& c : columns_) select_ += ", " + c.name;
}

nlohmann::json Table::row_to_json(const Stmt& st, int first) const {
  nlohmann::json out = nlohmann::json::object();
  out["id"] = st.i64(first);
  int col = first + 1;
  for (const auto& c : columns_) {
    const int i = col++;
    // A NULL flag is not answered as null but read as integer 0, which is how SQLite reads NULL.
    if (st.is_null(i) && c.kind != ColumnKind::flag) {
      out[c.name] = nullptr;
      continue;
    }
    switch (c.kind) {
      case ColumnKind::integer:
        out[c.name] = st.i64(i);
        break;
      case ColumnKind::flag:
        out[c.name] = st.i32(i);
        break;
      case ColumnKind::text:
        out[c.name] = st.text(i);
        break;
      case ColumnKind::time:
        out[c.name] = iso_time(st.i64(i));
        break;
    }
  }
  return out;
}

namespace {

void check_names(const Values& values) {
  for (const auto& [name, v] : values) {
    (void)v;
    // Names must be non-empty lowercase letters, digits or underscores because they are spliced
    // into the SQL text; a bad name is a code error, hence logic_error.
    if (name.empty() ||
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos)
      throw std::logic_error("bad column name: " + name);
  }
}

}  // namespace

std::int64_t Table::insert(Connection& conn, const Values& values) const {
  check_names(values);
  std::string names, marks;
  std::vector<Value> bound;
  for (const auto& [name, v] : values) {
    names += (names.empty() ? "" : ", ") + name;
    marks += marks.empty() ? "?" : ", ?";
    bound.push_back(v);
  }
  auto st =
      conn.query_values("INSERT INTO " + name_ + " (" + names + ") VALUES (" + marks + ")", bound);
  while (st.step()) {
  }
  return conn.last_insert_id();
}

int Table::update(Connection& conn, std::int64_t company_id, std::int64_t id,
                  const Values& values) const {
  // With nothing to set, no statement runs and 0 is returned.
  if (values.empty()) return 0;
  check_names(values);
  std::string sets;
  std::vector<Value> bound;
  for (const auto& [name, v] : values) {
    sets += (sets.empty() ? "" : ", ") + name + " = ?";
    bound.push_back(v);
  }
  bound.push_back(Value::of(id));
  bound.push_back(Value::of(company_id));
  auto st = conn.query_values(
      "UPDATE " + name_ + " SET " + sets + " WHERE id = ? AND company_id = ?", bound);
  while (st.step()) {
  }
  return conn.changes();
}

int Table::remove(Connection& conn, std::int64_t company_id, std::int64_t id) const {
  return conn.exec("DELETE FROM " + name_ + " WHERE id = ? AND company_id = ?", id, company_id);
}

}  // namespace kelvane::db
