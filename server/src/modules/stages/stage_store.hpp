#pragma once
// Reading and writing catalogue entries, groups and group stages (inside the caller's
// transaction where they write). Every query is scoped by company.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stages.hpp"

namespace kelvane::stages {

struct DefinitionInput {
  std::string name;
  std::optional<std::string> description;
  std::string color = "#3B82F6";
  std::string kind = "generic";
  json settings = json::object();
  bool is_final = false;
  bool is_cancelled = false;
};

json definition_json(db::Connection& conn, std::int64_t company_id, std::int64_t id);
json definition_list(db::Connection& conn, std::int64_t company_id, bool include_archived,
                     const std::string& search);
std::optional<std::int64_t> definition_by_name(db::Connection& conn, std::int64_t company_id,
                                               const std::string& name);
std::int64_t insert_definition(db::Connection& conn, std::int64_t company_id,
                               const DefinitionInput& in);

json preset_json(db::Connection& conn, std::int64_t company_id, std::int64_t id);
json preset_list(db::Connection& conn, std::int64_t company_id);
std::int64_t insert_preset(db::Connection& conn, std::int64_t company_id, const std::string& name,
                           const std::optional<std::string>& description, const std::string& color,
                           bool is_default, bool auto_advance);
// Appends a definition to a group; the first stage of a group becomes its starting stage.
std::int64_t add_preset_stage(db::Connection& conn, std::int64_t company_id, std::int64_t preset_id,
                              std::int64_t definition_id, const std::optional<std::string>& label,
                              bool is_default);
void set_starting_stage(db::Connection& conn, std::int64_t preset_id, std::int64_t stage_id);
void make_default_preset(db::Connection& conn, std::int64_t company_id, std::int64_t preset_id);

// Moves every order of a stage to another stage, writing a history entry per order.
// Answers the ids of the moved orders.
std::vector<std::int64_t> move_orders(db::Connection& conn, std::int64_t company_id,
                                      std::int64_t from_stage, std::optional<std::int64_t> to_stage,
                                      std::int64_t to_preset, std::int64_t user_id);
std::int64_t count_orders_at_stage(db::Connection& conn, std::int64_t stage_id);

}  // namespace kelvane::stages
