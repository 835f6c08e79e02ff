// Cut-planning kernel: packs part instances onto stock sheets and computes the
// figures of sheets and plans. Pure functions over plain structs; every
// floating-point step is written in the same order as the client's TypeScript so
// both give the same doubles (build with -ffp-contract=off, never fast-math).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvane::nest {

enum class Method : int {
  guillotine = 0,
  maxrects_baf = 1,
  maxrects_bssf = 2,
  maxrects_blsf = 3,
  shelf = 4
};
enum class Shape : int { rect = 0, circle = 1, L = 2, outline = 3 };
enum class CutDir : int { v = 0, h = 1, p = 2 };

// Input bounds. A workshop plan stays far below them; they only keep hostile or
// mistyped files (a quantity of 1e400, a size of -600) from hanging the run.
inline constexpr double kMaxLength = 1'000'000.0;  // mm, sheet and part sides, kerf, trim
inline constexpr double kMaxQty = 100'000.0;       // per stock entry or part definition
inline constexpr int64_t kMaxInstances = 200'000;  // pieces in one run
inline constexpr int64_t kMaxSheets = 100'000;     // sheets in the stock queue

struct StockIn {
  double w = 0, h = 0, qty = 1;
};

struct PartIn {
  double w = 0, h = 0, qty = 1;
  int rot = 1;  // 1: may be turned by 90 degrees
  Shape shape = Shape::rect;
};

struct PackRequest {
  Method method = Method::guillotine;
  double kerf = 3.2, trim = 10;
  bool rot = true;  // the plan's rotation switch
  std::vector<StockIn> stock;
  std::vector<PartIn> parts;
};

struct Rect {
  double x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};
struct Shelf {
  double x = 0, y = 0, h = 0;
  friend bool operator==(const Shelf&, const Shelf&) = default;
};
// v: a vertical cut at pos from a to b; h: horizontal at pos from a to b;
// p: a MaxRects allowance (pos = a = b = 0).
struct Cut {
  CutDir dir = CutDir::p;
  double pos = 0, a = 0, b = 0, len = 0;
  friend bool operator==(const Cut&, const Cut&) = default;
};
struct Placed {
  int part = 0, inst = 0;  // index into PackRequest::parts, 1-based piece number
  double x = 0, y = 0, w = 0, h = 0;
  bool rotated = false;
  friend bool operator==(const Placed&, const Placed&) = default;
};
struct Instance {
  int part = 0, inst = 0;
  friend bool operator==(const Instance&, const Instance&) = default;
};

struct SheetOut {
  int stock = 0;  // index into PackRequest::stock
  double W = 0, H = 0, kerf = 0, trim = 0;
  std::vector<Placed> parts;
  std::vector<Rect> free;
  std::vector<Shelf> shelves;
  std::vector<Cut> cuts;
};

struct PackResult {
  std::vector<SheetOut> sheets;  // renumbered, empty sheets dropped
  std::vector<Instance> unfit;   // in the sorted order in which they failed
};

enum class Status : int {
  ok = 0,
  bad_version = -1,
  bad_value = -2,  // non-finite, negative or zero where a size is needed
  too_many = -3,   // a quantity or a total over the bounds above
  no_memory = -4,
  no_stock = -5,
  no_parts = -6,
  bad_format = -7,  // a flat array shorter than its counts say
};

struct Error {
  Status status = Status::ok;
  std::string message;
};

std::optional<Error> validate(const PackRequest& req);
// Packs a request that passed validate().
PackResult pack(const PackRequest& req);

// ---- figures -----------------------------------------------------------------

struct Point {
  double x = 0, y = 0;
};

enum EdgeBits : unsigned { edgeG = 1, edgeD = 2, edgeL = 4, edgeP = 8 };

struct FigPart {
  Shape shape = Shape::rect;
  double w = 0, h = 0;  // as placed
  bool rotated = false;
  unsigned edges = 0;          // EdgeBits
  std::vector<Point> outline;  // outline shape only
};

struct FigSheet {
  double W = 0, H = 0, kerf = 0, trim = 0, price = 0;
  bool manual = false;
  std::vector<Rect> free;
  std::vector<Shelf> shelves;
  std::vector<double> cutLens;
  std::vector<FigPart> parts;
};

struct SheetFigures {
  double area = 0, used = 0;
  std::vector<Rect> rem;
  double remArea = 0, cutLen = 0, cost = 0, edge = 0;
};

struct PlanFigures {
  double area = 0, used = 0, rem = 0, cut = 0, cost = 0, edge = 0, wasteCost = 0;
  double wastePercent = 0, utilPercent = 0, edgeCost = 0, totalCost = 0;
};

double part_area(Shape shape, double w, double h, const std::vector<Point>& outline);
double part_edge_length(double w, double h, bool rotated, unsigned edges);
// Remnant candidates of a sheet before the minRemnant rule: the free list, or
// for a shelf layout the strips right of each shelf and below the last one.
std::vector<Rect> remnant_candidates(const FigSheet& s);
SheetFigures finalize_sheet(const FigSheet& s, double minRemnant);
PlanFigures plan_figures(const std::vector<SheetFigures>& sheets, double edgePrice);
double sheet_waste(const SheetFigures& s);

// "{sheets} płyt · {placed}/{total} elem. · odpad {w}%" with w to one decimal.
std::string project_summary(size_t sheets, size_t placed, double totalParts,
                            const PlanFigures& plan);
// JavaScript's Number.prototype.toFixed for |v| < 1e21.
std::string to_fixed(double v, int digits);
// JavaScript's Number to text (shortest round trip).
std::string js_number(double v);
std::vector<std::pair<std::string, int>> unfit_summary(const std::vector<std::string>& names);

const char* method_name(Method m);
std::optional<Method> method_from_name(const std::string& s);

}  // namespace kelvane::nest
