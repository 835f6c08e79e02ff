// Stage catalogue and stage groups: schema and registration.
#include "stages.hpp"

namespace kelvane::stages {
namespace {

// Version 1 of the module's schema. stage_definitions is the per-company stage catalogue: names
// are unique per company regardless of case, and a stage can't be both final and cancelled.
// stage_presets are the groups. preset_stages places a catalogue definition in a group at most
// once, with an optional label, a starting flag and a sort_order. Deleting a group cascades to its
// placements. A definition still referenced by a placement has no cascade.
const char* kStagesV1 = R"SQL(
CREATE TABLE stage_definitions (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  description TEXT,
  color TEXT NOT NULL DEFAULT '#3B82F6',
  kind TEXT NOT NULL DEFAULT 'generic',
  settings TEXT NOT NULL DEFAULT '{}',
  is_final INTEGER NOT NULL DEFAULT 0,
  is_cancelled INTEGER NOT NULL DEFAULT 0,
  is_archived INTEGER NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  CHECK (NOT (is_final = 1 AND is_cancelled = 1))
);
CREATE UNIQUE INDEX stage_definitions_name ON stage_definitions(company_id, name COLLATE NOCASE);
CREATE TABLE stage_presets (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  description TEXT,
  color TEXT NOT NULL DEFAULT '#3B82F6',
  is_default INTEGER NOT NULL DEFAULT 0,
  auto_advance INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX stage_presets_company ON stage_presets(company_id, id);
CREATE TABLE preset_stages (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  preset_id INTEGER NOT NULL REFERENCES stage_presets(id) ON DELETE CASCADE,
  definition_id INTEGER NOT NULL REFERENCES stage_definitions(id),
  label TEXT,
  is_default INTEGER NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL DEFAULT 0,
  UNIQUE (preset_id, definition_id)
);
CREATE INDEX preset_stages_definition ON preset_stages(definition_id);
)SQL";

// Before orders, whose rows point at groups and stages.
const ModuleRegistration registration{Module{
    .name = "stages",
    .order = 30,
    .migrations = {{1, kStagesV1}},
    .install = [](App& app) { install_routes(app); },
    .seed_demo = [](App& app, db::Connection& conn,
                    const DemoSeed& seed) { seed_demo(app, conn, seed); },
}};

}  // namespace
}  // namespace kelvane::stages
