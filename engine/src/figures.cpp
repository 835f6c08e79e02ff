// Figures of a sheet and of a plan, and the plan's summary texts.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "kelvane/nest.hpp"

namespace kelvane::nest {

double part_area(Shape shape, double w, double h, const std::vector<Point>& outline) {
  switch (shape) {
    case Shape::circle:
      return std::numbers::pi * ((w / 2) * (w / 2));
    case Shape::L:
      return 0.75 * w * h;
    case Shape::outline: {
      if (outline.empty()) return w * h;
      double s = 0;
      const size_t n = outline.size();
      for (size_t i = 0; i < n; ++i) {
        const Point& a = outline[i];
        const Point& b = outline[(i + 1) % n];
        s += a.x * b.y - b.x * a.y;
      }
      return std::abs(s) / 2;
    }
    case Shape::rect:
      break;
  }
  return w * h;
}

double part_edge_length(double w, double h, bool rotated, unsigned edges) {
  // Banding follows the piece's own sides: a turned piece's top runs along its
  // placed height.
  double width = rotated ? h : w;
  double height = rotated ? w : h;
  return ((edges & edgeG) ? width : 0) + ((edges & edgeD) ? width : 0) +
         ((edges & edgeL) ? height : 0) + ((edges & edgeP) ? height : 0);
}

std::vector<Rect> remnant_candidates(const FigSheet& s) {
  if (s.shelves.empty()) return s.free;
  // A shelf layout keeps no free list: its offcuts are the room right of each
  // shelf (full shelf height) and the strip below the last shelf, written in
  // the free-rectangle convention (one kerf added in each direction).
  double R = s.W - s.trim, B = s.H - s.trim;
  std::vector<Rect> out;
  for (const Shelf& sh : s.shelves) out.push_back({sh.x, sh.y, R - sh.x + s.kerf, sh.h + s.kerf});
  const Shelf& last = s.shelves.back();
  double yNext = last.y + last.h + s.kerf;
  out.push_back({s.trim, yNext, R - s.trim + s.kerf, B - yNext + s.kerf});
  return out;
}

namespace {
bool strictly_overlap(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && a.x + a.w > b.x && a.y < b.y + b.h && a.y + a.h > b.y;
}
}  // namespace

SheetFigures finalize_sheet(const FigSheet& s, double minRemnant) {
  SheetFigures f;
  f.area = s.W * s.H;
  for (const FigPart& p : s.parts) f.used += part_area(p.shape, p.w, p.h, p.outline);

  if (!s.manual) {
    std::vector<Rect> qualified;
    for (const Rect& r : remnant_candidates(s)) {
      double w = std::max(0.0, r.w - s.kerf);
      double h = std::max(0.0, r.h - s.kerf);
      if (std::min(w, h) >= minRemnant && r.x + w <= s.W - s.trim + 1 &&
          r.y + h <= s.H - s.trim + 1)
        qualified.push_back({r.x, r.y, w, h});
    }
    // MaxRects free rectangles overlap; one offcut must be counted (and handed
    // to inventory) once. Keep the largest first, skip any that overlaps one
    // already kept, and report the kept ones in free-list order. Guillotine
    // and shelf remnants never overlap, so they all stay.
    std::vector<size_t> order(qualified.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return qualified[a].w * qualified[a].h > qualified[b].w * qualified[b].h;
    });
    std::vector<char> keep(qualified.size(), 0);
    std::vector<size_t> kept;
    for (size_t i : order) {
      bool clash = false;
      for (size_t k : kept)
        if (strictly_overlap(qualified[i], qualified[k])) {
          clash = true;
          break;
        }
      if (!clash) {
        keep[i] = 1;
        kept.push_back(i);
      }
    }
    for (size_t i = 0; i < qualified.size(); ++i)
      if (keep[i]) f.rem.push_back(qualified[i]);
  }
  for (const Rect& r : f.rem) f.remArea += r.w * r.h;
  for (double len : s.cutLens) f.cutLen += len;
  f.cost = f.area / 1000000 * s.price;
  for (const FigPart& p : s.parts) f.edge += part_edge_length(p.w, p.h, p.rotated, p.edges);
  return f;
}

PlanFigures plan_figures(const std::vector<SheetFigures>& sheets, double edgePrice) {
  PlanFigures t;
  for (const SheetFigures& s : sheets) {
    t.area += s.area;
    t.used += s.used;
    t.rem += s.remArea;
    t.cut += s.cutLen;
    t.cost += s.cost;
    t.edge += s.edge;
    t.wasteCost += (s.area - s.used - s.remArea) / s.area * s.cost;
  }
  t.wastePercent = t.area ? (t.area - t.used) / t.area * 100 : 0;
  t.utilPercent = 100 - t.wastePercent;
  t.edgeCost = t.edge / 1000 * edgePrice;
  t.totalCost = t.cost + t.edgeCost;
  return t;
}

double sheet_waste(const SheetFigures& s) {
  return s.area ? (s.area - s.used) / s.area * 100 : 0;
}

std::string to_fixed(double v, int digits) {
  if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : (v > 0 ? "Infinity" : "-Infinity");
  // toFixed rounds the exact binary value half away from zero; printf rounds
  // half to even, so take the exact expansion and round it here.
  char buf[1200];
  std::snprintf(buf, sizeof buf, "%.1100f", std::abs(v));
  std::string s = buf;
  size_t dot = s.find('.');
  std::string intPart = s.substr(0, dot), frac = s.substr(dot + 1);
  std::string keep = intPart + frac.substr(0, static_cast<size_t>(digits));
  bool up = frac[static_cast<size_t>(digits)] >= '5';
  if (up) {
    int i = static_cast<int>(keep.size()) - 1;
    while (i >= 0 && keep[static_cast<size_t>(i)] == '9') keep[static_cast<size_t>(i--)] = '0';
    if (i < 0)
      keep = std::string(1, '1').append(keep);
    else
      ++keep[static_cast<size_t>(i)];
  }
  size_t intLen = keep.size() - static_cast<size_t>(digits);
  std::string out;
  if (v < 0) out.push_back('-');  // as in JavaScript: (-0.04).toFixed(1) is "-0.0"
  out.append(keep, 0, intLen);
  if (digits > 0) {
    out.push_back('.');
    out.append(keep, intLen, std::string::npos);
  }
  return out;
}

std::string js_number(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  if (v == 0) return "0";
  if (v == std::trunc(v) && std::abs(v) < 1e21) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string project_summary(size_t sheets, size_t placed, double totalParts,
                            const PlanFigures& plan) {
  std::string w = plan.area ? to_fixed(plan.wastePercent, 1) + "%" : "—";
  return std::to_string(sheets) + " płyt · " + std::to_string(placed) + "/" +
         js_number(totalParts) + " elem. · odpad " + w;
}

std::vector<std::pair<std::string, int>> unfit_summary(const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, int>> out;
  for (const std::string& n : names) {
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.first == n; });
    if (it == out.end())
      out.emplace_back(n, 1);
    else
      ++it->second;
  }
  return out;
}

}  // namespace kelvane::nest
