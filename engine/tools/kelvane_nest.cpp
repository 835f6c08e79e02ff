// kelvane-nest: packs a cut plan document read on standard input with its own
// settings and options, writes the document with `sheets` and `unfit` filled on
// standard output and the plan's summary line on standard error. Bad JSON or an
// invalid plan: one line on standard error and exit status 2.
#include <cmath>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "kelvane/nest.hpp"

using json = nlohmann::ordered_json;
namespace kn = kelvane::nest;

namespace {

// Thrown for any plan content the tool rejects; run catches it, prints "invalid plan" with the
// message and returns status 2.
struct Invalid : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A number, or nullopt when the key is missing or null. Anything else is an
// error: a plan file with "w": "abc" is not something to guess about.
std::optional<double> number_at(const json& o, const char* key, const std::string& where) {
  auto it = o.find(key);
  // A key holding JSON null is treated like a missing key, so the callers' value_or defaults apply
  // to both.
  if (it == o.end() || it->is_null()) return std::nullopt;
  // Booleans are read as numbers: true gives 1 and false gives 0, so "rot": false in opt turns
  // rotation off.
  if (it->is_boolean()) return it->get<bool>() ? 1.0 : 0.0;
  if (!it->is_number()) throw Invalid(where + ": " + key + " must be a number");
  return it->get<double>();
}

// Missing, zero or not a number -> the default.
double defaulted(std::optional<double> v, double def) {
  // Zero counts as missing here, so a part with "w": 0 becomes 600 wide and a stock entry with
  // "qty": 0 gets quantity 1.
  return (!v || *v == 0 || std::isnan(*v)) ? def : *v;
}

// Any non-string value, including a number or null, falls back to the default instead of raising
// an error.
std::string string_at(const json& o, const char* key, const std::string& def) {
  auto it = o.find(key);
  return (it != o.end() && it->is_string()) ? it->get<std::string>() : def;
}

// Integers stay integers in the written file, as the client writes them.
json num(double v) {
  // Whole values below 2^53 in magnitude are exact in a double, so they are written as integers:
  // 2440.0 becomes 2440 while 3.2 stays 3.2. Values at or past that bound, infinities and NaN stay
  // doubles.
  if (v == std::trunc(v) && std::abs(v) < 9007199254740992.0) return json(static_cast<int64_t>(v));
  return json(v);
}

kn::Shape shape_from(const std::string& s, const std::string& where) {
  // Matching is exact and case-sensitive, so "Rect" or "l" throws.
  if (s == "rect") return kn::Shape::rect;
  if (s == "circle") return kn::Shape::circle;
  if (s == "L") return kn::Shape::L;
  if (s == "outline") return kn::Shape::outline;
  throw Invalid(where + ": unknown shape \"" + s + "\"");
}

// Builds the edge mask from the part's "edges" object; a missing or non-object value gives 0.
unsigned edge_bits(const json& part) {
  unsigned bits = 0;
  auto it = part.find("edges");
  if (it == part.end() || !it->is_object()) return 0;
  // An edge counts as set when it is a nonzero number or true; strings, null and missing keys
  // leave it unset.
  auto on = [&](const char* k) {
    auto e = it->find(k);
    return e != it->end() &&
           ((e->is_number() && e->get<double>() != 0) || (e->is_boolean() && e->get<bool>()));
  };
  if (on("G")) bits |= kn::edgeG;
  if (on("D")) bits |= kn::edgeD;
  if (on("L")) bits |= kn::edgeL;
  if (on("P")) bits |= kn::edgeP;
  return bits;
}

// Only a missing or non-array outline returns empty; every point in an array must be an object
// with finite x and y, or the whole plan is rejected.
std::vector<kn::Point> outline_of(const json& part) {
  std::vector<kn::Point> pts;
  auto it = part.find("outline");
  if (it == part.end() || !it->is_array()) return pts;
  for (const auto& p : *it) {
    if (!p.is_object()) throw Invalid("outline point must be an object");
    auto x = number_at(p, "x", "outline point"), y = number_at(p, "y", "outline point");
    if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y))
      throw Invalid("outline point needs finite x and y");
    pts.push_back({*x, *y});
  }
  return pts;
}

// Builds the written record of one part instance from its JSON definition. The pid, color and
// edges values are copied as given, and the outline is copied only when it is a non-empty array.
// Callers overwrite w and h for placed instances.
json instance_json(const json& part, double w, double h, int rot, int inst) {
  json o;
  o["pid"] = part.contains("id") ? part["id"] : json(nullptr);
  std::string shape = string_at(part, "shape", "rect");
  // Default display names are Polish strings chosen by shape; an unrecognised shape string gets
  // the generic name.
  const char* defName = shape == "circle"    ? "Koło"
                        : shape == "L"       ? "Kształt L"
                        : shape == "outline" ? "Kształt z pomiaru"
                                             : "Element";
  o["name"] = part.contains("name") && part["name"].is_string() ? part["name"] : json(defName);
  o["shape"] = shape;
  o["w"] = num(w);
  o["h"] = num(h);
  o["rot"] = rot;
  o["color"] = part.contains("color") ? part["color"] : json(nullptr);
  // Missing edges are written as all four sides at 0, so readers always find the object.
  o["edges"] = part.contains("edges") ? part["edges"]
                                      : json::object({{"L", 0}, {"P", 0}, {"G", 0}, {"D", 0}});
  o["inst"] = inst;
  if (part.contains("outline") && part["outline"].is_array() && !part["outline"].empty())
    o["outline"] = part["outline"];
  return o;
}

int run(std::istream& in, std::ostream& out, std::ostream& err) {
  // Reads all of standard input before parsing, so work only starts once the input stream is
  // closed.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  json doc;
  try {
    // A syntax error ends the run here with status 2, before any of the document is inspected.
    doc = json::parse(text);
  } catch (const json::exception& e) {
    err << "kelvane-nest: invalid JSON: " << e.what() << "\n";
    return 2;
  }
  try {
    if (!doc.is_object()) throw Invalid("the plan must be a JSON object");
    // A missing or non-object settings or opt block becomes an empty object, so every setting
    // below takes its default.
    json settings =
        doc.contains("settings") && doc["settings"].is_object() ? doc["settings"] : json::object();
    json opt = doc.contains("opt") && doc["opt"].is_object() ? doc["opt"] : json::object();
    kn::PackRequest req;
    // Defaults when absent: kerf 3.2, trim 10, minimum remnant 250, edge price 4.5, strategy
    // guillotine.
    req.kerf = number_at(settings, "kerf", "settings").value_or(3.2);
    req.trim = number_at(settings, "trim", "settings").value_or(10);
    double minRemnant = number_at(settings, "minRemnant", "settings").value_or(250);
    double edgePrice = number_at(settings, "edgePrice", "settings").value_or(4.5);
    std::string strategy = string_at(settings, "strategy", "guillotine");
    auto method = kn::method_from_name(strategy);
    if (!method) throw Invalid("settings: unknown strategy \"" + strategy + "\"");
    req.method = *method;
    // Rotation is on unless opt.rot is present and 0 or false.
    req.rot = number_at(opt, "rot", "opt").value_or(1) != 0;
    if (!std::isfinite(minRemnant) || minRemnant < 0)
      throw Invalid("settings: minRemnant must be a number of at least 0");
    if (!std::isfinite(edgePrice)) throw Invalid("settings: edgePrice must be a number");

    const json stock =
        doc.contains("stock") && doc["stock"].is_array() ? doc["stock"] : json::array();
    const json parts =
        doc.contains("parts") && doc["parts"].is_array() ? doc["parts"] : json::array();
    // Stock entries are pushed in document order and none is skipped, so the stock index the
    // packer returns is also the index into the stock array used for output.
    for (size_t i = 0; i < stock.size(); ++i) {
      const json& s = stock[i];
      std::string at = "stock entry " + std::to_string(i + 1);
      if (!s.is_object()) throw Invalid(at + " must be an object");
      auto w = number_at(s, "w", at), h = number_at(s, "h", at);
      if (!w || !h) throw Invalid(at + ": w and h are required");
      // Width and height are taken as given here, zero included; quantity goes through defaulted,
      // so a missing or zero qty means one sheet.
      req.stock.push_back({*w, *h, defaulted(number_at(s, "qty", at), 1)});
      auto price = number_at(s, "price", at);
      // Price is only checked here; it is read again for each packed sheet below.
      if (price && !std::isfinite(*price)) throw Invalid(at + ": price must be a finite number");
    }
    double totalParts = 0;
    std::vector<std::vector<kn::Point>> outlines;
    std::vector<unsigned> edges;
    // Each part pushes exactly one entry into req.parts, outlines and edges, so all three stay
    // aligned with the parts array by index.
    for (size_t i = 0; i < parts.size(); ++i) {
      const json& p = parts[i];
      std::string at = "part " + std::to_string(i + 1);
      if (!p.is_object()) throw Invalid(at + " must be an object");
      kn::PartIn pi;
      pi.w = defaulted(number_at(p, "w", at), 600);
      pi.h = defaulted(number_at(p, "h", at), 400);
      pi.qty = defaulted(number_at(p, "qty", at), 1);
      // Only a rot of exactly 1, true or absent allows rotation; 0, 2 or 0.5 all forbid it.
      pi.rot = number_at(p, "rot", at).value_or(1) == 1 ? 1 : 0;
      pi.shape = shape_from(string_at(p, "shape", "rect"), at);
      req.parts.push_back(pi);
      totalParts += pi.qty;
      // Outline points are read only for outline shapes; other shapes keep an empty list even if
      // their JSON has outline points.
      outlines.push_back(pi.shape == kn::Shape::outline ? outline_of(p) : std::vector<kn::Point>{});
      edges.push_back(edge_bits(p));
    }
    // Validation runs on the full request after all parsing, and its message is reported like any
    // other invalid plan.
    if (auto e = kn::validate(req)) throw Invalid(e->message);

    kn::PackResult res = kn::pack(req);
    json sheets = json::array();
    std::vector<kn::SheetFigures> figs;
    size_t placed = 0;
    for (size_t n = 0; n < res.sheets.size(); ++n) {
      const kn::SheetOut& so = res.sheets[n];
      // so.stock and p.part index the same arrays that built the request, which keeps the JSON
      // definitions matched to what was packed.
      const json& st = stock[static_cast<size_t>(so.stock)];
      std::string at = "stock entry " + std::to_string(so.stock + 1);
      // A sheet whose stock entry has no price is costed at 0.
      double price = number_at(st, "price", at).value_or(0);
      if (std::isnan(price)) price = 0;
      kn::FigSheet fs{so.W, so.H, so.kerf, so.trim, price, false, so.free, so.shelves, {}, {}};
      json sh;
      sh["n"] = n + 1;
      sh["stockId"] = st.contains("id") ? st["id"] : json(nullptr);
      sh["name"] = st.value("name", json(""));
      sh["W"] = num(so.W);
      sh["H"] = num(so.H);
      sh["mat"] = string_at(st, "mat", "wood");
      sh["price"] = num(price);
      sh["grain"] = string_at(st, "grain", "x");
      sh["kerf"] = num(so.kerf);
      sh["trim"] = num(so.trim);
      json fr = json::array();
      for (const auto& r : so.free)
        fr.push_back({{"x", num(r.x)}, {"y", num(r.y)}, {"w", num(r.w)}, {"h", num(r.h)}});
      sh["free"] = fr;
      json shelves = json::array();
      for (const auto& s : so.shelves)
        shelves.push_back({{"x", num(s.x)}, {"y", num(s.y)}, {"h", num(s.h)}});
      sh["shelves"] = shelves;
      json ps = json::array();
      for (const auto& p : so.parts) {
        // instance_json gets the part's declared size, and the placed size from the packer
        // replaces it right after, so a rotated 600x400 part is written as w 400, h 600.
        const json& def = parts[static_cast<size_t>(p.part)];
        const kn::PartIn& pi = req.parts[static_cast<size_t>(p.part)];
        json o = instance_json(def, pi.w, pi.h, pi.rot, p.inst);
        o["w"] = num(p.w);
        o["h"] = num(p.h);
        std::vector<kn::Point> pts = outlines[static_cast<size_t>(p.part)];
        if (p.rotated)
          for (auto& pt : pts) pt = {p.w - pt.y, pt.x};
        // The outline key is rewritten only when instance_json copied one, that is, when the part
        // had a non-empty outline array.
        if (o.contains("outline")) {
          json ol = json::array();
          for (const auto& pt : pts) ol.push_back({{"x", num(pt.x)}, {"y", num(pt.y)}});
          o["outline"] = ol;
        }
        o["x"] = num(p.x);
        o["y"] = num(p.y);
        o["rotated"] = p.rotated;
        ps.push_back(o);
        // The figure entry carries the shape, placed size, rotation flag, edge mask and turned
        // outline for finalize_sheet.
        fs.parts.push_back(
            {pi.shape, p.w, p.h, p.rotated, edges[static_cast<size_t>(p.part)], pts});
      }
      placed += so.parts.size();
      sh["parts"] = ps;
      json cuts = json::array();
      for (const auto& c : so.cuts) {
        // The length of every cut is collected for the figures, whatever its direction.
        fs.cutLens.push_back(c.len);
        // Vertical cuts write their position as x and their span as y1..y2, and horizontal cuts
        // the other way round. Any other direction is written as "p" with its length only.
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
      sh["cuts"] = cuts;
      sh["manual"] = false;
      // Must run after the parts and cuts loops have filled fs; the area, remnant, cut length,
      // cost and edge values written below all come from its result.
      kn::SheetFigures f = kn::finalize_sheet(fs, minRemnant);
      sh["area"] = num(f.area);
      sh["used"] = num(f.used);
      json rem = json::array();
      for (const auto& r : f.rem)
        rem.push_back({{"x", num(r.x)}, {"y", num(r.y)}, {"w", num(r.w)}, {"h", num(r.h)}});
      sh["rem"] = rem;
      sh["remArea"] = num(f.remArea);
      sh["cutLen"] = num(f.cutLen);
      sh["cost"] = num(f.cost);
      sh["edge"] = num(f.edge);
      sheets.push_back(sh);
      figs.push_back(std::move(f));
    }
    json unfit = json::array();
    // Unplaced instances are written with their declared size and rotation setting and no
    // position.
    for (const auto& u : res.unfit) {
      const kn::PartIn& pi = req.parts[static_cast<size_t>(u.part)];
      unfit.push_back(
          instance_json(parts[static_cast<size_t>(u.part)], pi.w, pi.h, pi.rot, u.inst));
    }
    // Any sheets or unfit already in the input are replaced; every other key is written back in
    // its original order, since ordered_json keeps insertion order.
    doc["sheets"] = sheets;
    doc["unfit"] = unfit;
    // dump(1) indents each nesting level by one space.
    out << doc.dump(1) << "\n";
    kn::PlanFigures plan = kn::plan_figures(figs, edgePrice);
    // totalParts sums the qty values, so it counts requested instances, while placed counts the
    // instances the packer put on sheets.
    err << kn::project_summary(res.sheets.size(), placed, totalParts, plan) << "\n";
    return 0;
  } catch (const Invalid& e) {
    err << "kelvane-nest: invalid plan: " << e.what() << "\n";
    return 2;
  } catch (const json::exception& e) {
    err << "kelvane-nest: invalid plan: " << e.what() << "\n";
    return 2;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Only the first argument is examined: anything but --help or -h is refused with status 2, and
  // arguments after --help are ignored.
  if (argc > 1) {
    std::string a = argv[1];
    if (a == "--help" || a == "-h") {
      std::cout << "usage: kelvane-nest < plan.json > packed.json\n"
                   "Packs a cut plan document with its own settings; prints the summary on "
                   "standard error.\n";
      return 0;
    }
    std::cerr << "kelvane-nest: unknown argument " << a << "\n";
    return 2;
  }
  // Unsyncing the C and C++ streams speeds up the whole-input read; it has to happen before any
  // stream is used.
  std::ios::sync_with_stdio(false);
  return run(std::cin, std::cout, std::cerr);
}
