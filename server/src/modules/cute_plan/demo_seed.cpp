// Demo plans: the editor's sample cabinet plan and a few plans of the demo
// workshop's orders, packed with the cut-planning kernel as the editor packs them.
#include <cmath>

#include "cute_plan.hpp"
#include "../../../../engine/include/kelvane/nest.hpp"

namespace kelvane::cute_plan {
namespace {

namespace kn = kelvane::nest;

// One stock board: size, material, price per board, quantity and grain code.
struct DemoStock {
  const char* name;
  double w, h;
  const char* mat;
  double price, qty;
  const char* grain;
};
// One part to cut, with its shape, size, quantity and rotation setting.
struct DemoPart {
  const char* name;
  kn::Shape shape;
  double w, h, qty;
  int rot;
  const char* edges;  // letters of banded sides
};
struct DemoPlan {
  const char* name;
  // A packing method name; build dereferences method_from_name's result, so it must be a
  // recognised name.
  const char* strategy;
  std::vector<DemoStock> stock;
  std::vector<DemoPart> parts;
};

// Parts take colours in order, wrapping after eight.
const char* const kPalette[] = {"#5b8def", "#5cb85c", "#e9a23b", "#d95f7b",
                                "#9b6fd6", "#e0803a", "#3fbfb0", "#c9b93a"};

// rect, and any value the switch does not list, come out as "rect".
const char* shape_name(kn::Shape s) {
  switch (s) {
    case kn::Shape::circle:
      return "circle";
    case kn::Shape::L:
      return "L";
    case kn::Shape::outline:
      return "outline";
    case kn::Shape::rect:
      break;
  }
  return "rect";
}

// Whole numbers are written without a decimal point, as the client writes them.
json num(double v) {
  // Below 2^53 a whole double is exact, so 2800.0 is written as 2800 while 3.2 stays fractional.
  if (v == std::trunc(v) && std::abs(v) < 9007199254740992.0) return json(static_cast<int64_t>(v));
  return json(v);
}

// Letters other than G, D, L and P are ignored, and repeated letters do no harm; "GD" sets edgeG
// and edgeD.
unsigned bits_of(const char* letters) {
  unsigned b = 0;
  for (const char* c = letters; *c; ++c) {
    if (*c == 'G') b |= kn::edgeG;
    if (*c == 'D') b |= kn::edgeD;
    if (*c == 'L') b |= kn::edgeL;
    if (*c == 'P') b |= kn::edgeP;
  }
  return b;
}

// "GD" gives L 0, P 0, G 1, D 1.
json edges_json(const char* letters) {
  const unsigned b = bits_of(letters);
  return {{"L", (b & kn::edgeL) ? 1 : 0},
          {"P", (b & kn::edgeP) ? 1 : 0},
          {"G", (b & kn::edgeG) ? 1 : 0},
          {"D", (b & kn::edgeD) ? 1 : 0}};
}

struct Built {
  PlanInput input;
};

// The plan document with its packed layout and the figures the lists show.
PlanInput build(const DemoPlan& d) {
  const double kerf = 3.2, trim = 10, minRemnant = 250, edgePrice = 4.5;
  json doc = json::object();
  doc["name"] = d.name;
  json stock = json::array(), parts = json::array();
  // Stock and parts share one counter, so ids never collide: with two stock boards, parts start at
  // 3.
  int id = 1;
  kn::PackRequest req;
  req.method = *kn::method_from_name(d.strategy);
  req.kerf = kerf;
  req.trim = trim;
  for (const auto& s : d.stock) {
    stock.push_back({{"id", id++},
                     {"name", s.name},
                     {"w", num(s.w)},
                     {"h", num(s.h)},
                     {"mat", s.mat},
                     {"price", num(s.price)},
                     {"qty", num(s.qty)},
                     {"grain", s.grain},
                     {"source", nullptr},
                     {"typeId", nullptr},
                     {"typeName", nullptr}});
    // Stock goes to the packer in document order, so a sheet's stock index selects both d.stock
    // and the stock JSON.
    req.stock.push_back({s.w, s.h, s.qty});
  }
  double total_parts = 0;
  for (size_t i = 0; i < d.parts.size(); ++i) {
    const auto& p = d.parts[i];
    parts.push_back({{"id", id++},
                     {"shape", shape_name(p.shape)},
                     {"name", p.name},
                     {"w", num(p.w)},
                     {"h", num(p.h)},
                     {"qty", num(p.qty)},
                     {"rot", p.rot},
                     {"edges", edges_json(p.edges)},
                     {"color", kPalette[i % 8]}});
    // The same order is kept for parts, so a placed part's index selects both d.parts and the
    // parts JSON.
    req.parts.push_back({p.w, p.h, p.qty, p.rot, p.shape});
    // The sample plan's quantities sum to 39, and the stored part count includes parts that do not
    // fit.
    total_parts += p.qty;
  }
  // A placed-part record copied from its definition plus the instance number; callers add the
  // position.
  auto instance = [&](int part, int inst) {
    const json& def = parts[static_cast<size_t>(part)];
    return json{{"pid", def["id"]},      {"name", def["name"]},   {"shape", def["shape"]},
                {"w", def["w"]},         {"h", def["h"]},         {"rot", def["rot"]},
                {"color", def["color"]}, {"edges", def["edges"]}, {"inst", inst}};
  };
  const kn::PackResult res = kn::pack(req);
  json sheets = json::array();
  std::vector<kn::SheetFigures> figs;
  for (size_t n = 0; n < res.sheets.size(); ++n) {
    const auto& so = res.sheets[n];
    const auto& st = d.stock[static_cast<size_t>(so.stock)];
    kn::FigSheet fs{so.W, so.H, so.kerf, so.trim, st.price, false, so.free, so.shelves, {}, {}};
    // Sheets are numbered from 1 in the document.
    json sh = {{"n", n + 1},
               {"stockId", stock[static_cast<size_t>(so.stock)]["id"]},
               {"name", st.name},
               {"W", num(so.W)},
               {"H", num(so.H)},
               {"mat", st.mat},
               {"price", num(st.price)},
               {"grain", st.grain},
               {"kerf", num(so.kerf)},
               {"trim", num(so.trim)}};
    json fr = json::array(), shelves = json::array(), ps = json::array(), cuts = json::array();
    for (const auto& r : so.free)
      fr.push_back({{"x", num(r.x)}, {"y", num(r.y)}, {"w", num(r.w)}, {"h", num(r.h)}});
    for (const auto& s : so.shelves)
      shelves.push_back({{"x", num(s.x)}, {"y", num(s.y)}, {"h", num(s.h)}});
    for (const auto& p : so.parts) {
      json o = instance(p.part, p.inst);
      o["x"] = num(p.x);
      o["y"] = num(p.y);
      // Width and height are replaced by the placed size, which is swapped when the part is
      // rotated.
      o["w"] = num(p.w);
      o["h"] = num(p.h);
      o["rotated"] = p.rotated;
      ps.push_back(o);
      const auto& def = d.parts[static_cast<size_t>(p.part)];
      // The same placement feeds the sheet figures with the part's edge bits.
      fs.parts.push_back({def.shape, p.w, p.h, p.rotated, bits_of(def.edges), {}});
    }
    for (const auto& c : so.cuts) {
      // Every cut's length counts towards the sheet figures, including cuts that are neither
      // vertical nor horizontal, which keep only their length.
      fs.cutLens.push_back(c.len);
      if (c.dir == kn::CutDir::v)
        cuts.push_back({{"dir", "v"},
                        {"x", num(c.pos)},
                        {"y1", num(c.a)},
                        {"y2", num(c.b)},
                        {"len", num(c.len)}});
      else if (c.dir == kn::CutDir::h)
        cuts.push_back({{"dir", "h"},
                        {"y", num(c.pos)},
                        {"x1", num(c.a)},
                        {"x2", num(c.b)},
                        {"len", num(c.len)}});
      else
        cuts.push_back({{"dir", "p"}, {"len", num(c.len)}});
    }
    // Offcuts below minRemnant are not listed as remnants; area, cost and edge figures come from
    // here too.
    const kn::SheetFigures f = kn::finalize_sheet(fs, minRemnant);
    json rem = json::array();
    for (const auto& r : f.rem)
      rem.push_back({{"x", num(r.x)}, {"y", num(r.y)}, {"w", num(r.w)}, {"h", num(r.h)}});
    sh["free"] = fr;
    sh["shelves"] = shelves;
    sh["parts"] = ps;
    sh["cuts"] = cuts;
    sh["manual"] = false;
    sh["area"] = num(f.area);
    sh["used"] = num(f.used);
    sh["rem"] = rem;
    sh["remArea"] = num(f.remArea);
    sh["cutLen"] = num(f.cutLen);
    sh["cost"] = num(f.cost);
    sh["edge"] = num(f.edge);
    sheets.push_back(sh);
    figs.push_back(f);
  }
  json unfit = json::array();
  // Parts the packer could not place are listed without a position.
  for (const auto& u : res.unfit) unfit.push_back(instance(u.part, u.inst));
  doc["stock"] = stock;
  doc["parts"] = parts;
  doc["sheets"] = sheets;
  doc["unfit"] = unfit;
  doc["opt"] = {{"rot", true},    {"grain", true},  {"snap", true}, {"precise", false},
                {"gridOn", true}, {"labels", true}, {"dims", true}, {"cutsOn", true}};
  doc["settings"] = {{"kerf", kerf},           {"trim", trim},    {"minRemnant", minRemnant},
                     {"edgePrice", edgePrice}, {"gridSize", 100}, {"strategy", d.strategy}};
  // Every link starts as null; insert_plan_with_links fills in the order and customer links.
  doc["links"] = {{"customerId", nullptr},  {"customerName", nullptr}, {"orderId", nullptr},
                  {"orderNumber", nullptr}, {"quoteId", nullptr},      {"quoteName", nullptr}};
  // No offcuts have been handed over to inventory yet.
  doc["exportedRemnants"] = json::array();

  // Totals across all sheets give the cost and waste figures stored with the plan.
  const kn::PlanFigures plan = kn::plan_figures(figs, edgePrice);
  PlanInput in;
  in.name = d.name;
  in.part_count = static_cast<std::int64_t>(total_parts);
  in.sheet_count = static_cast<std::int64_t>(sheets.size());
  in.total_cost = plan.totalCost;
  in.waste_percent = plan.wastePercent;
  // The first sheet names the primary material and size, for example "2800×2070".
  if (!sheets.empty()) {
    in.primary_material = sheets[0]["mat"].get<std::string>();
    in.primary_sheet_size = kn::js_number(sheets[0]["W"].get<double>()) + "×" +
                            kn::js_number(sheets[0]["H"].get<double>());
  }
  in.payload = std::move(doc);
  return in;
}

// The editor's sample plan ("Wczytaj przykład").
DemoPlan sample_plan() {
  // A full board (quantity 3) next to one offcut, with rectangular, circular and L-shaped parts.
  return {"Przykład: szafki kuchenne",
          "guillotine",
          {{"Płyta wiórowa dąb 18", 2800, 2070, "wood", 38, 3, "x"},
           {"Resztka #142", 1120, 640, "wood", 38, 1, "x"}},
          {{"Bok szafki", kn::Shape::rect, 720, 560, 6, 0, "GD"},
           {"Wieniec", kn::Shape::rect, 564, 560, 6, 1, "G"},
           {"Front", kn::Shape::rect, 396, 716, 8, 0, "LPGD"},
           {"Półka", kn::Shape::rect, 560, 540, 10, 1, "G"},
           {"Plecy", kn::Shape::rect, 760, 580, 4, 1, ""},
           {"Cokół", kn::Shape::rect, 2400, 100, 2, 0, "G"},
           {"Blat okrągły", kn::Shape::circle, 700, 700, 2, 1, ""},
           {"Blat narożny", kn::Shape::L, 1200, 900, 1, 0, ""}}};
}

std::vector<DemoPlan> order_plans() {
  // One plan for each of up to three demo orders, each using its own packing method.
  return {
      {"Szafa przesuwna — korpus",
       "maxrects-baf",
       {{"Płyta laminowana biała 18", 2800, 2070, "wood", 42, 4, "x"}},
       {{"Bok szafy", kn::Shape::rect, 2400, 600, 2, 0, "P"},
        {"Przegroda", kn::Shape::rect, 2300, 580, 2, 0, "P"},
        {"Półka", kn::Shape::rect, 780, 580, 8, 1, "P"},
        {"Wieniec", kn::Shape::rect, 1600, 600, 2, 1, "P"},
        {"Cokół", kn::Shape::rect, 1600, 100, 2, 1, "G"}}},
      {"Blaty łazienkowe — granit",
       "guillotine",
       {{"Granit Impala 30", 3000, 1800, "stone", 450, 2, "none"}},
       {{"Blat umywalkowy", kn::Shape::rect, 1200, 550, 3, 1, "P"},
        {"Listwa przyścienna", kn::Shape::rect, 1200, 100, 6, 1, "G"},
        {"Parapet", kn::Shape::rect, 1400, 300, 2, 1, "P"}}},
      {"Półki szklane — witryna",
       "maxrects-bssf",
       {{"Szkło float 6", 3210, 2250, "glass", 90, 1, "none"}},
       {{"Półka szklana", kn::Shape::rect, 900, 350, 6, 1, "P"},
        {"Blat okrągły", kn::Shape::circle, 600, 600, 1, 1, ""}}},
  };
}

// Writes the same ids into the plan's columns and into the document's links, so the two agree.
void insert_plan_with_links(db::Connection& conn, std::int64_t company, std::int64_t owner,
                            PlanInput in, std::optional<std::int64_t> order_id,
                            std::optional<std::int64_t> customer_id,
                            const std::string& order_number, const std::string& customer_name) {
  in.order_id = order_id;
  in.customer_id = customer_id;
  auto& links = in.payload["links"];
  // Each link is set only when present; an order without a customer leaves the customer links
  // null.
  if (order_id) {
    links["orderId"] = *order_id;
    links["orderNumber"] = order_number;
  }
  if (customer_id) {
    links["customerId"] = *customer_id;
    links["customerName"] = customer_name;
  }
  insert_plan(conn, company, in, owner);
}

}  // namespace

void seed_demo(App&, db::Connection& conn, const DemoSeed& seed) {
  // The sample plan is stored without links.
  insert_plan(conn, seed.company_id, build(sample_plan()), seed.owner_id);
  struct Order {
    std::int64_t id;
    std::optional<std::int64_t> customer;
    std::string number, customer_name;
  };
  std::vector<Order> orders;
  // Takes the company's first three orders by id and, for each, the customer's company name, or
  // "first last" when that name is empty.
  auto st = conn.query(
      "SELECT o.id, o.customer_id, o.order_number, coalesce(nullif(c.name, ''), "
      "trim(coalesce(c.first_name, '') || ' ' || coalesce(c.last_name, ''))) FROM orders o "
      "LEFT JOIN customers c ON c.id = o.customer_id WHERE o.company_id = ? ORDER BY o.id LIMIT 3",
      seed.company_id);
  while (st.step()) orders.push_back({st.i64(0), st.opt_i64(1), st.text(2), st.text(3)});
  const auto plans = order_plans();
  // Plans pair with orders by position; when there are fewer orders, the remaining plans are
  // stored unlinked.
  for (size_t i = 0; i < plans.size(); ++i) {
    if (i < orders.size())
      insert_plan_with_links(conn, seed.company_id, seed.owner_id, build(plans[i]), orders[i].id,
                             orders[i].customer, orders[i].number, orders[i].customer_name);
    else
      insert_plan(conn, seed.company_id, build(plans[i]), seed.owner_id);
  }
  // A second demo company, when present, gets an unlinked copy of the first order plan.
  if (seed.second_company_id != 0)
    insert_plan(conn, seed.second_company_id, build(order_plans()[0]), seed.owner_id);
}

}  // namespace kelvane::cute_plan
