// Demo flows of a workshop that works stone, wood and glass.
#include "stage_store.hpp"

namespace kelvane::stages {
namespace {

// One stage of a demo flow. Its flags become the catalogue definition's flags, and the schema's
// CHECK rejects a stage that is both final and cancelled.
struct DemoStage {
  const char* name;
  const char* color;
  const char* kind;
  bool is_final, is_cancelled;
};

// A demo group. The order of `stages` is the order in which add_preset_stage places them.
struct DemoPreset {
  const char* name;
  const char* description;
  const char* color;
  bool is_default;
  std::vector<DemoStage> stages;
};

}  // namespace

void seed_demo(App&, db::Connection& conn, const DemoSeed& seed) {
  // These two end stages are reused in every group. Because definitions are looked up by name
  // before inserting, all three groups share one catalogue row per stage name.
  const DemoStage done{"Wydane klientowi", "#10B981", "generic", true, false};
  const DemoStage cancelled{"Anulowane", "#EF4444", "generic", false, true};
  const std::vector<DemoPreset> presets = {
      {"Kamieniarstwo",
       "Nagrobki, blaty i parapety z kamienia naturalnego i konglomeratu.",
       "#64748B",
       true,
       {{"Pomiar", "#F59E0B", "measurement", false, false},
        {"Projekt", "#6366F1", "generic", false, false},
        {"Cięcie", "#3B82F6", "production", false, false},
        {"Szlifowanie i polerowanie", "#0EA5E9", "production", false, false},
        {"Montaż", "#8B5CF6", "generic", false, false},
        done,
        cancelled}},
      {"Stolarka",
       "Meble kuchenne, szafy wnękowe i schody.",
       "#B45309",
       false,
       {{"Pomiar", "#F59E0B", "measurement", false, false},
        {"Projekt", "#6366F1", "generic", false, false},
        {"Rozkrój płyt", "#3B82F6", "production", false, false},
        {"Okleinowanie", "#14B8A6", "production", false, false},
        {"Montaż", "#8B5CF6", "generic", false, false},
        done,
        cancelled}},
      {"Szklarstwo",
       "Kabiny prysznicowe, lustra i balustrady szklane.",
       "#0891B2",
       false,
       {{"Pomiar", "#F59E0B", "measurement", false, false},
        {"Hartowanie", "#EF6C00", "production", false, false},
        {"Montaż", "#8B5CF6", "generic", false, false},
        done,
        cancelled}},
  };
  for (const auto& p : presets) {
    const auto preset =
        insert_preset(conn, seed.company_id, p.name, p.description, p.color, p.is_default, true);
    for (const auto& s : p.stages) {
      // "Pomiar" and "Montaż" are created on their first use and then reused. A second insert of
      // the same name would break the unique index on (company_id, name).
      auto def = definition_by_name(conn, seed.company_id, s.name);
      if (!def) {
        DefinitionInput in;
        in.name = s.name;
        in.color = s.color;
        in.kind = s.kind;
        in.is_final = s.is_final;
        in.is_cancelled = s.is_cancelled;
        def = insert_definition(conn, seed.company_id, in);
      }
      add_preset_stage(conn, seed.company_id, preset, *def, std::nullopt, false);
    }
  }
  // A catalogue definition placed in no group. Only its name and color are set, and it is archived
  // right after it is inserted.
  DefinitionInput archived;
  archived.name = "Malowanie proszkowe";
  archived.color = "#78716C";
  const auto id = insert_definition(conn, seed.company_id, archived);
  conn.exec("UPDATE stage_definitions SET is_archived = 1 WHERE id = ?", id);
  // A zero second_company_id means there is no second company. Otherwise that company gets only
  // what ensure_default_preset creates.
  if (seed.second_company_id != 0) ensure_default_preset(conn, seed.second_company_id);
}

}  // namespace kelvane::stages
