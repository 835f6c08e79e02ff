#pragma once
// A module's table described once: its answered columns with their kinds give the
// select list, the JSON of a row, and the insert and update statements, so that no
// module spells its column list more than once. Every row belongs to a company.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/db/db.hpp"

namespace kelvane::db {

enum class ColumnKind {
  integer,  // INTEGER, answered as a number (null stays null)
  flag,     // INTEGER 0/1, answered as 0/1
  text,     // TEXT, answered as a string or null
  time,     // INTEGER seconds since the epoch, answered as an ISO time
};

struct Column {
  std::string name;
  ColumnKind kind = ColumnKind::text;
};

// Column name → value for insert and update; names come from the module's code.
using Values = std::vector<std::pair<std::string, Value>>;

class Table {
 public:
  // `columns` are answered in this order after "id"; the table has an INTEGER PRIMARY
  // KEY `id` and a `company_id`.
  Table(std::string name, std::vector<Column> columns);

  const std::string& name() const { return name_; }
  const std::vector<Column>& columns() const { return columns_; }
  // "id, a, b, …" of the answered columns.
  const std::string& select_list() const { return select_; }
  // A row selected with select_list(), starting at result column `first`.
  nlohmann::json row_to_json(const Stmt& st, int first = 0) const;

  // INSERT of the given values; answers the new row's id.
  std::int64_t insert(Connection& conn, const Values& values) const;
  // UPDATE of the row `id` of `company_id`; answers the number of changed rows.
  int update(Connection& conn, std::int64_t company_id, std::int64_t id,
             const Values& values) const;
  // DELETE of the row `id` of `company_id`.
  int remove(Connection& conn, std::int64_t company_id, std::int64_t id) const;

 private:
  std::string name_;
  std::vector<Column> columns_;
  std::string select_;
};

}  // namespace kelvane::db
