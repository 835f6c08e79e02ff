// Boards: schema and registration.
#include "boards.hpp"

namespace kelvane::boards {
namespace {

// Schema version 1. Every child table points at boards or board_cards with ON DELETE CASCADE, so
// deleting a board, a section or a card also removes its cards, comments, checklists, items,
// assignees and logs. Deleting a user only nulls the author columns (created_by, user_id). The
// unique (board_id, number) index keeps card numbers distinct within a board, and (section_id,
// rank) serves ordered reads of a section. Colours are stored as six hex digits without a '#',
// matching what read_section keeps. Version 2's board_media references board_cards and
// board_comments, so it has to run after this script.
const char* kBoardsV1 = R"SQL(
CREATE TABLE boards (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  slug TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  color TEXT NOT NULL DEFAULT 'CECECE',
  next_number INTEGER NOT NULL DEFAULT 1,
  created_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE UNIQUE INDEX boards_company_slug ON boards(company_id, slug);
-- Keys of tickets stay valid after the board's key changes.
CREATE TABLE board_slug_history (
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  slug TEXT NOT NULL,
  board_id INTEGER NOT NULL REFERENCES boards(id) ON DELETE CASCADE,
  PRIMARY KEY (company_id, slug)
);
CREATE TABLE board_favorites (
  board_id INTEGER NOT NULL REFERENCES boards(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  PRIMARY KEY (board_id, user_id)
);
CREATE TABLE board_visits (
  board_id INTEGER NOT NULL REFERENCES boards(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  visited_at INTEGER NOT NULL,
  PRIMARY KEY (board_id, user_id)
);
CREATE INDEX board_visits_user ON board_visits(user_id, visited_at);
CREATE TABLE board_sections (
  id INTEGER PRIMARY KEY,
  board_id INTEGER NOT NULL REFERENCES boards(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  color TEXT,
  position INTEGER NOT NULL
);
CREATE INDEX board_sections_board ON board_sections(board_id, position);
CREATE TABLE board_cards (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  board_id INTEGER NOT NULL REFERENCES boards(id) ON DELETE CASCADE,
  section_id INTEGER NOT NULL REFERENCES board_sections(id) ON DELETE CASCADE,
  number INTEGER NOT NULL,
  rank INTEGER NOT NULL,
  title TEXT NOT NULL,
  description TEXT,
  label TEXT,
  priority TEXT CHECK (priority IN ('low', 'medium', 'high', 'urgent')),
  color TEXT,
  due_date TEXT,
  is_flagged INTEGER NOT NULL DEFAULT 0,
  created_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE UNIQUE INDEX board_cards_number ON board_cards(board_id, number);
CREATE INDEX board_cards_section ON board_cards(section_id, rank);
CREATE TABLE board_card_assignees (
  card_id INTEGER NOT NULL REFERENCES board_cards(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  PRIMARY KEY (card_id, user_id)
);
CREATE TABLE board_card_customers (
  card_id INTEGER NOT NULL REFERENCES board_cards(id) ON DELETE CASCADE,
  customer_id INTEGER NOT NULL REFERENCES customers(id) ON DELETE CASCADE,
  PRIMARY KEY (card_id, customer_id)
);
CREATE TABLE board_comments (
  id INTEGER PRIMARY KEY,
  card_id INTEGER NOT NULL REFERENCES board_cards(id) ON DELETE CASCADE,
  user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
  body TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX board_comments_card ON board_comments(card_id, id);
CREATE TABLE board_checklists (
  id INTEGER PRIMARY KEY,
  card_id INTEGER NOT NULL REFERENCES board_cards(id) ON DELETE CASCADE,
  title TEXT NOT NULL
);
CREATE INDEX board_checklists_card ON board_checklists(card_id, id);
CREATE TABLE board_checklist_items (
  id INTEGER PRIMARY KEY,
  checklist_id INTEGER NOT NULL REFERENCES board_checklists(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  is_completed INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX board_checklist_items_list ON board_checklist_items(checklist_id, id);
CREATE TABLE board_card_logs (
  id INTEGER PRIMARY KEY,
  card_id INTEGER NOT NULL REFERENCES board_cards(id) ON DELETE CASCADE,
  user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
  action TEXT NOT NULL,
  properties TEXT NOT NULL DEFAULT '{}',
  created_at INTEGER NOT NULL
);
CREATE INDEX board_card_logs_card ON board_card_logs(card_id, id);
)SQL";

// Files on tickets and their comments, stored under generated names outside the web root.
const char* kBoardsV2 = R"SQL(
CREATE TABLE board_media (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  card_id INTEGER NOT NULL REFERENCES board_cards(id) ON DELETE CASCADE,
  comment_id INTEGER REFERENCES board_comments(id) ON DELETE CASCADE,
  collection TEXT NOT NULL CHECK (collection IN ('images', 'attachments')),
  file_name TEXT NOT NULL,
  stored_name TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size INTEGER NOT NULL,
  uploaded_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX board_media_card ON board_media(card_id, id);
)SQL";

// After customers (tickets point at them).
const ModuleRegistration registration{Module{
    .name = "boards",
    .order = 60,
    .migrations = {{1, kBoardsV1}, {2, kBoardsV2}},
    .install =
        [](App& app) {
          // Runs when the app installs the module. Each install_* call registers one group of
          // routes on app.router. The section group (add, edit, reorder, delete) is the one
          // defined in section_routes.cpp, and its permission checks use the "boards" key declared
          // below.
          install_board_routes(app);
          install_section_routes(app);
          install_card_routes(app);
          install_card_part_routes(app);
          install_media_routes(app);
        },
    .seed_demo = seed_demo,
    .permissions = {{"boards", "operations"}},
}};

}  // namespace
}  // namespace kelvane::boards
