// Demo boards: the workshop's job board with a month of tickets, and an office board.
#include "boards.hpp"
#include "core/db/db.hpp"

namespace kelvane::boards {
namespace {

// Describes one seeded card in the static tables below. seed_board reads every field.
struct DemoCard {
  int section;  // index into the board's sections
  const char* title;
  const char* priority;  // may be null
  int due_in_days;       // 0: no due date; may be negative (overdue)
  bool flagged;
  const char* color;  // may be null
  const char* label;  // may be null
  // Used as an index into the users array in seed_board, where slot 0 stands for no assignee.
  int assignee;       // 0 none, 1 owner, 2 manager, 3 worker
  // A 1-based position in the list from demo_customer_ids. A number larger than that list is
  // skipped.
  int customer;       // 0 none, else the n-th demo customer
  const char* description;
  const char* comment;    // may be null
  const char* checklist;  // may be null; items follow in `items`
  // The list ends at the first null. Slots left out of a brace initializer are zero-filled, so {}
  // means no items.
  const char* items[4];
};

// Parallel to kWorkshopColors. seed_board reads the color at each section's index, so both arrays
// must have the same length.
const char* kWorkshopSections[] = {"Do zrobienia", "Cięcie", "Obróbka", "Montaż", "Gotowe"};
const char* kWorkshopColors[] = {"6c757d", "1b84ff", "f6c000", "7239ea", "17c653"};

// Every section value must be a valid index into kWorkshopSections (0–4). Cards are numbered in
// array order, so the first entry becomes WAR-1.
const DemoCard kWorkshop[] = {
    {0,
     "Pomiar schodów – ul. Długa 12",
     "high",
     2,
     false,
     "#ed8936",
     "pomiar",
     2,
     1,
     "<p>Schody zewnętrzne, 7 stopni, granit <strong>Impala</strong> płomieniowany.</p>",
     "Klient prosi o kontakt po 16:00.",
     "Zabrać na pomiar",
     {"Dalmierz", "Próbki granitu", "Formularz pomiaru", nullptr}},
    {0,
     "Zamówić płyty kwarcytu 3 cm",
     "medium",
     5,
     false,
     nullptr,
     "zakupy",
     1,
     0,
     "<p>Dwie płyty 320×160, kolor biały z żyłą.</p>",
     nullptr,
     nullptr,
     {}},
    {0,
     "Parapety – Hotel Pod Wawelem, etap 2",
     "medium",
     12,
     false,
     "#4299e1",
     "hotel",
     2,
     11,
     nullptr,
     "Etap 1 odebrany bez uwag.",
     nullptr,
     {}},
    {0,
     "Wycena tablicy pamiątkowej",
     "low",
     9,
     false,
     nullptr,
     nullptr,
     0,
     12,
     nullptr,
     nullptr,
     nullptr,
     {}},
    {1,
     "Blat kuchenny – Nowak",
     "urgent",
     -1,
     true,
     "#f56565",
     "kuchnia",
     3,
     2,
     "<p>Blat 3 cm z otworem pod zlew podwieszany i płytę indukcyjną.</p>",
     "Szablon zlewu przywieziony, leży przy pile.",
     "Przed cięciem",
     {"Sprawdzić szablon zlewu", "Oznaczyć słoje", nullptr, nullptr}},
    {1,
     "Nagrobek podwójny – Kowalski",
     "high",
     6,
     false,
     nullptr,
     "nagrobek",
     3,
     1,
     "<p>Płyta główna i obramowanie z granitu Impala.</p>",
     nullptr,
     nullptr,
     {}},
    {1,
     "Stopnie wewnętrzne – Budomax",
     "medium",
     10,
     false,
     "#48bb78",
     nullptr,
     3,
     7,
     nullptr,
     nullptr,
     nullptr,
     {}},
    {2,
     "Polerowanie krawędzi – blaty łazienkowe",
     "medium",
     3,
     false,
     nullptr,
     "hotel",
     3,
     11,
     nullptr,
     "Krawędź prosta fazowana 2 mm, jak na próbce.",
     "Krawędzie",
     {"Pokój 101–110", "Pokój 111–120", "Pokój 121–130", "Pokój 131–140"}},
    {2,
     "Frezowanie liter – tablica parafialna",
     "low",
     14,
     false,
     "#9f7aea",
     nullptr,
     2,
     12,
     nullptr,
     nullptr,
     nullptr,
     {}},
    {2,
     "Otwory pod baterie – Kamińska",
     "high",
     1,
     true,
     nullptr,
     "pilne",
     3,
     8,
     nullptr,
     "Klientka zmieniła baterię na stojącą – nowy rozstaw w załączonym szkicu.",
     nullptr,
     {}},
    {3,
     "Montaż schodów – Budomax, Katowice",
     "high",
     4,
     false,
     "#667eea",
     "montaż",
     2,
     7,
     "<p>Ekipa 2 osoby, transport HDS.</p>",
     nullptr,
     "Na montaż",
     {"Klej i kliny", "Poziomica 2 m", "Silikon szary", nullptr}},
    {3,
     "Montaż parapetów – Wójcik",
     "medium",
     -3,
     false,
     nullptr,
     nullptr,
     3,
     4,
     nullptr,
     "Termin przesunięty na prośbę klientki.",
     nullptr,
     {}},
    {4,
     "Blat łazienkowy – Lewandowski",
     nullptr,
     0,
     false,
     "#48bb78",
     nullptr,
     3,
     7,
     nullptr,
     nullptr,
     nullptr,
     {}},
    {4,
     "Cokoły z konglomeratu – Zając",
     "low",
     0,
     false,
     nullptr,
     nullptr,
     2,
     5,
     nullptr,
     nullptr,
     nullptr,
     {}},
    {4,
     "Naprawa stopnia – Wiśniewski",
     nullptr,
     0,
     false,
     nullptr,
     "reklamacja",
     3,
     3,
     "<p>Pęknięty stopień wymieniony na koszt firmy.</p>",
     "Klient zadowolony.",
     nullptr,
     {}},
};

// This board has no color array; seed_demo passes nullptr, so its sections are stored with NULL
// colors.
const char* kOfficeSections[] = {"Nowe", "W toku", "Zrobione"};
const DemoCard kOffice[] = {
    {0,
     "Przegląd piły mostowej",
     "high",
     7,
     false,
     "#ed8936",
     "serwis",
     1,
     0,
     nullptr,
     nullptr,
     nullptr,
     {}},
    {0,
     "Szkolenie BHP – nowi pracownicy",
     "medium",
     20,
     false,
     nullptr,
     nullptr,
     2,
     0,
     nullptr,
     nullptr,
     "Do przygotowania",
     {"Lista obecności", "Instrukcje stanowiskowe", nullptr, nullptr}},
    {1,
     "Faktury za listopad",
     "urgent",
     0,
     true,
     "#f56565",
     "księgowość",
     1,
     0,
     nullptr,
     "Brakuje faktury od dostawcy płyt.",
     nullptr,
     {}},
    {2,
     "Nowy cennik usług montażowych",
     nullptr,
     0,
     false,
     nullptr,
     nullptr,
     1,
     0,
     nullptr,
     nullptr,
     nullptr,
     {}},
};

// Returns up to the first 20 of the company's customers in id order, or fewer when the company has
// fewer.
std::vector<std::int64_t> demo_customer_ids(db::Connection& conn, std::int64_t company_id) {
  std::vector<std::int64_t> ids;
  auto st =
      conn.query("SELECT id FROM customers WHERE company_id = ? ORDER BY id LIMIT 20", company_id);
  while (st.step()) ids.push_back(st.i64(0));
  return ids;
}

// Inserts one board with its sections, cards, links and history. Creation times are backdated so
// the history looks like it grew over started_days_ago days.
void seed_board(db::Connection& conn, const DemoSeed& seed, const char* title, const char* slug,
                const char* description, const char* color, const char* const* sections,
                std::size_t section_count, const char* const* section_colors, const DemoCard* cards,
                std::size_t card_count, std::int64_t started_days_ago) {
  const auto now = db::now();
  // 86400 is the number of seconds in a day; the board is dated started_days_ago days back and its
  // updated_at is set to one hour ago.
  const auto start = now - started_days_ago * 86400;
  conn.exec(
      "INSERT INTO boards (company_id, title, slug, description, color, created_by, created_at,"
      " updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      seed.company_id, title, slug, description, color, seed.owner_id, start, now - 3600);
  const auto board = conn.last_insert_id();
  std::vector<std::int64_t> section_ids;
  for (std::size_t i = 0; i < section_count; ++i) {
    conn.exec("INSERT INTO board_sections (board_id, title, color, position) VALUES (?, ?, ?, ?)",
              board, sections[i],
              section_colors ? std::optional<std::string>(section_colors[i]) : std::nullopt,
              static_cast<std::int64_t>(i + 1));
    section_ids.push_back(conn.last_insert_id());
  }
  const auto customers = demo_customer_ids(conn, seed.company_id);
  // Slot 0 is a placeholder, so a DemoCard assignee of 1–3 indexes the seed users directly and 0
  // means nobody.
  const std::int64_t users[] = {0, seed.owner_id, seed.manager_id, seed.worker_id};
  std::int64_t number = 1;
  for (std::size_t i = 0; i < card_count; ++i) {
    const auto& d = cards[i];
    // Spreads creation times evenly. The multiplication happens before the division. With 30 days
    // (2,592,000 s) and 15 cards, each step is 2,592,000 / 16 = 162,000 s (45 h), so card 0 is
    // created at the start and card 1 45 hours later.
    const auto created =
        start + static_cast<std::int64_t>(i) * (now - start) / std::int64_t(card_count + 1);
    // Authors rotate owner, manager, worker: i = 0 is the owner, 1 the manager, 2 the worker, 3
    // the owner again.
    const auto author = users[1 + i % 3];
    std::optional<std::string> due;
    // SQLite computes the due date in local time. A due_in_days of -3 becomes the modifier "-3
    // days", which gives a date three days ago.
    if (d.due_in_days != 0) {
      auto st = conn.query("SELECT date('now', 'localtime', ? || ' days')",
                           std::to_string(d.due_in_days));
      st.step();
      due = st.text(0);
    }
    // Ranks are number × kRankStep, which leaves gaps between neighbouring cards. Null text fields
    // become std::nullopt and are stored as NULL.
    conn.exec(
        "INSERT INTO board_cards (company_id, board_id, section_id, number, rank, title,"
        " description, label, priority, color, due_date, is_flagged, created_by, created_at,"
        " updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        seed.company_id, board, section_ids[std::size_t(d.section)], number, number * kRankStep,
        d.title, d.description ? std::optional<std::string>(d.description) : std::nullopt,
        d.label ? std::optional<std::string>(d.label) : std::nullopt,
        d.priority ? std::optional<std::string>(d.priority) : std::nullopt,
        d.color ? std::optional<std::string>(d.color) : std::nullopt, due, d.flagged, author,
        created, created + 3600);
    const auto card = conn.last_insert_id();
    ++number;
    // Writes history with an explicit timestamp and user, unlike log_card, which always uses now.
    // This lets the seeded history be backdated.
    auto log = [&](const char* action, const json& props, std::int64_t at, std::int64_t user) {
      conn.exec(
          "INSERT INTO board_card_logs (card_id, user_id, action, properties, created_at)"
          " VALUES (?, ?, ?, ?, ?)",
          card, user, action, props.dump(), at);
    };
    log("created", {{"title", d.title}}, created, author);
    // The second check skips the link when the chosen seed user id is 0.
    if (d.assignee && users[d.assignee]) {
      conn.exec("INSERT INTO board_card_assignees (card_id, user_id) VALUES (?, ?)", card,
                users[d.assignee]);
      auto n = conn.query("SELECT trim(first_name || ' ' || last_name) FROM users WHERE id = ?",
                          users[d.assignee]);
      n.step();
      log("assignees-changed", {{"added", {n.text(0)}}, {"removed", json::array()}}, created + 600,
          author);
    }
    // A 1-based customer number is turned into a 0-based index; numbers larger than the list are
    // ignored.
    if (d.customer && std::size_t(d.customer) <= customers.size())
      conn.exec("INSERT INTO board_card_customers (card_id, customer_id) VALUES (?, ?)", card,
                customers[std::size_t(d.customer - 1)]);
    // A card outside the first section gets one "updated" entry by the worker, a day after
    // creation, moving it from the previous section. A card in section 3 only logs the move from 2
    // to 3.
    if (d.section > 0)
      log("updated",
          {{"old", {{"board_section_id", section_ids[std::size_t(d.section - 1)]}}},
           {"new", {{"board_section_id", section_ids[std::size_t(d.section)]}}}},
          created + 86400, users[3]);
    // The manager writes the comment two hours after the card is created, and the history entry
    // uses the same time.
    if (d.comment) {
      conn.exec(
          "INSERT INTO board_comments (card_id, user_id, body, created_at, updated_at)"
          " VALUES (?, ?, ?, ?, ?)",
          card, users[2], d.comment, created + 7200, created + 7200);
      log("comment-added", {{"excerpt", d.comment}}, created + 7200, users[2]);
    }
    if (d.checklist) {
      conn.exec("INSERT INTO board_checklists (card_id, title) VALUES (?, ?)", card, d.checklist);
      const auto list = conn.last_insert_id();
      log("checklist-added", {{"title", d.checklist}}, created + 900, author);
      int k = 0;
      // In section 2 and later every item is completed. Before that only the first item is,
      // because k++ == 0 holds just once; for example, three items in section 0 are stored as
      // done, open, open.
      for (const char* item : d.items) {
        if (!item) break;
        conn.exec(
            "INSERT INTO board_checklist_items (checklist_id, title, is_completed) VALUES (?, ?, "
            "?)",
            list, item, d.section >= 2 || k++ == 0);
      }
    }
  }
  // Leaves next_number at card_count + 1, so the next card created on this board continues the
  // numbering.
  conn.exec("UPDATE boards SET next_number = ? WHERE id = ?", number, board);
}

}  // namespace

// Seeds two boards, backdated 30 and 20 days, and then marks the workshop board, found by its
// slug, as one of the owner's favourites.
void seed_demo(App&, db::Connection& conn, const DemoSeed& seed) {
  seed_board(conn, seed, "Warsztat kamieniarski", "WAR",
             "Zlecenia w toku: pomiary, cięcie, obróbka i montaż.", "1B84FF", kWorkshopSections,
             std::size(kWorkshopSections), kWorkshopColors, kWorkshop, std::size(kWorkshop), 30);
  seed_board(conn, seed, "Biuro", "BIU", "Sprawy biurowe i serwis maszyn.", "7C5CD6",
             kOfficeSections, std::size(kOfficeSections), nullptr, kOffice, std::size(kOffice), 20);
  // The owner has the workshop board among favourites and recent boards.
  conn.exec(
      "INSERT INTO board_favorites (board_id, user_id) SELECT id, ? FROM boards WHERE company_id = "
      "?"
      " AND slug = 'WAR'",
      seed.owner_id, seed.company_id);
  // Records a visit from two hours ago for every board of the company, not only the two seeded
  // here.
  conn.exec(
      "INSERT INTO board_visits (board_id, user_id, visited_at) SELECT id, ?, ? FROM boards"
      " WHERE company_id = ?",
      seed.owner_id, db::now() - 7200, seed.company_id);
}

}  // namespace kelvane::boards
