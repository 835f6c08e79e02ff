// Production tracking and the production board: schema and registration.
#include "production.hpp"

namespace kelvane::production {
namespace {

// Times are epoch seconds of the server clock; the client never supplies them.
const char* kProductionV1 = R"SQL(
CREATE TABLE stage_progress (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  stage_id INTEGER NOT NULL REFERENCES preset_stages(id) ON DELETE CASCADE,
  status TEXT NOT NULL DEFAULT 'pending'
    CHECK (status IN ('pending', 'in_progress', 'paused', 'rework', 'done')),
  notes TEXT,
  planned_start_date TEXT,
  planned_end_date TEXT,
  started_at INTEGER,
  completed_at INTEGER,
  completed_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  UNIQUE (order_id, stage_id)
);
CREATE INDEX stage_progress_stage ON stage_progress(stage_id);

-- One row per stretch of work: opened by start or resume, closed by pause or finish.
CREATE TABLE stage_work_sessions (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  progress_id INTEGER NOT NULL REFERENCES stage_progress(id) ON DELETE CASCADE,
  user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
  started_at INTEGER NOT NULL,
  ended_at INTEGER,
  CHECK (ended_at IS NULL OR ended_at >= started_at)
);
CREATE INDEX stage_work_sessions_progress ON stage_work_sessions(progress_id, id);
CREATE INDEX stage_work_sessions_order ON stage_work_sessions(order_id);
-- At most one open stretch per stage.
CREATE UNIQUE INDEX stage_work_sessions_open ON stage_work_sessions(progress_id)
  WHERE ended_at IS NULL;

CREATE TABLE stage_todos (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL,
  progress_id INTEGER NOT NULL REFERENCES stage_progress(id) ON DELETE CASCADE,
  label TEXT NOT NULL,
  is_done INTEGER NOT NULL DEFAULT 0,
  position INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX stage_todos_progress ON stage_todos(progress_id, position);

CREATE TABLE stage_assignees (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL,
  progress_id INTEGER NOT NULL REFERENCES stage_progress(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  role TEXT,
  notes TEXT,
  UNIQUE (progress_id, user_id)
);
CREATE INDEX stage_assignees_user ON stage_assignees(user_id);

CREATE TABLE quality_checks (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  progress_id INTEGER NOT NULL REFERENCES stage_progress(id) ON DELETE CASCADE,
  result TEXT NOT NULL CHECK (result IN ('passed', 'failed')),
  requires_rework INTEGER NOT NULL DEFAULT 0,
  checklist TEXT NOT NULL DEFAULT '[]',
  notes TEXT,
  user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX quality_checks_order ON quality_checks(order_id);

CREATE TABLE production_issues (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  progress_id INTEGER REFERENCES stage_progress(id) ON DELETE SET NULL,
  title TEXT NOT NULL,
  description TEXT,
  type TEXT NOT NULL,
  severity TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'open',
  reported_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  assigned_to INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL,
  resolved_at INTEGER
);
CREATE INDEX production_issues_order ON production_issues(order_id, status);
CREATE INDEX production_issues_company ON production_issues(company_id, status);

CREATE TABLE production_comments (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  progress_id INTEGER REFERENCES stage_progress(id) ON DELETE SET NULL,
  user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
  body TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX production_comments_order ON production_comments(order_id, id);

CREATE TABLE production_events (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL,
  order_id INTEGER REFERENCES orders(id) ON DELETE CASCADE,
  action TEXT NOT NULL,
  details TEXT NOT NULL DEFAULT '{}',
  user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX production_events_company ON production_events(company_id, id);
CREATE INDEX production_events_order ON production_events(order_id, id);

-- Place of a card in its board column; lower first, ties by order id.
CREATE TABLE board_positions (
  order_id INTEGER PRIMARY KEY REFERENCES orders(id) ON DELETE CASCADE,
  position INTEGER NOT NULL
);
)SQL";

// After orders, whose rows the progress records hang on.
const ModuleRegistration registration{Module{
    .name = "production",
    .order = 45,
    .migrations = {{1, kProductionV1}},
    .install = [](App& app) { install_routes(app); },
    .seed_demo = [](App& app, db::Connection& conn,
                    const DemoSeed& seed) { seed_demo(app, conn, seed); },
}};

}  // namespace
}  // namespace kelvane::production
