// The packing run: expansion, ordering, the sheet queue and the three placement
// families. Expressions keep the client's evaluation order on purpose.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "kelvane/nest.hpp"

namespace kelvane::nest {
namespace {

constexpr double kFitTolerance = 0.000001;

struct Item {
  int part;
  int inst;
  double w, h;
  bool canTurn;
};

struct Sheet {
  SheetOut out;
  // Upper bounds of the free rectangles' sizes (or of the shelf room), used
  // only to refuse a piece early; a refusal here is always a refusal below.
  double maxFreeW = 0, maxFreeH = 0, maxMinSide = 0;
  // The last piece this sheet refused since it last changed. Every fit test
  // is monotone in the piece's sides, so a piece at least as large in both
  // sides, and not more free to turn, is refused too.
  bool hasRefusal = false;
  double refusedW = 0, refusedH = 0;
  bool refusedTurn = false;
};

bool finite_in(double v, double lo, double hi) {
  return std::isfinite(v) && v >= lo && v <= hi;
}

void refresh_bounds(Sheet& s) {
  double mw = -std::numeric_limits<double>::infinity(), mh = mw, ms = mw;
  for (const Rect& f : s.out.free) {
    mw = std::max(mw, f.w);
    mh = std::max(mh, f.h);
    ms = std::max(ms, std::min(f.w, f.h));
  }
  s.maxFreeW = mw;
  s.maxFreeH = mh;
  s.maxMinSide = ms;
}

struct Choice {
  int index = -1;
  bool turned = false;
};

double score(Method m, const Rect& f, double nw, double nh) {
  double dw = f.w - nw;
  double dh = f.h - nh;
  switch (m) {
    case Method::maxrects_bssf:
      return std::min(dw, dh) * 1000000 + std::max(dw, dh);
    case Method::maxrects_blsf:
      return std::max(dw, dh) * 1000000 + std::min(dw, dh);
    default:
      return (f.w * f.h - nw * nh) * 1000 + std::min(dw, dh);
  }
}

bool fits(const Rect& f, double nw, double nh) {
  return nw <= f.w + kFitTolerance && nh <= f.h + kFitTolerance;
}

Choice find_best_free_rect(Method m, const Sheet& s, const Item& it) {
  double kerf = s.out.kerf;
  double nw = it.w + kerf, nh = it.h + kerf;
  double tw = it.h + kerf, th = it.w + kerf;
  // A fitting rectangle has both sides, and so its shorter side, at least the
  // piece's (rounding is monotone, so the bounds hold with the tolerance).
  bool sideOk = std::min(nw, nh) <= s.maxMinSide + kFitTolerance;
  bool plainOk = sideOk && nw <= s.maxFreeW + kFitTolerance && nh <= s.maxFreeH + kFitTolerance;
  bool turnOk =
      sideOk && it.canTurn && tw <= s.maxFreeW + kFitTolerance && th <= s.maxFreeH + kFitTolerance;
  Choice best;
  if (!plainOk && !turnOk) return best;
  double bestScore = std::numeric_limits<double>::infinity();
  const auto& fr = s.out.free;
  for (size_t i = 0; i < fr.size(); ++i) {
    const Rect& f = fr[i];
    if (plainOk && fits(f, nw, nh)) {
      double sc = score(m, f, nw, nh);
      if (sc < bestScore) {
        bestScore = sc;
        best = {static_cast<int>(i), false};
      }
    }
    if (turnOk && fits(f, tw, th)) {
      double sc = score(m, f, tw, th);
      if (sc < bestScore) {
        bestScore = sc;
        best = {static_cast<int>(i), true};
      }
    }
  }
  return best;
}

double area_of(const Rect& r) {
  return r.w * r.h;
}

// Keeps the free list sorted by area ascending exactly as a stable sort of
// (list without F) + new rectangles would: each new one goes after every
// rectangle of equal area.
void insert_by_area(std::vector<Rect>& list, const Rect& r) {
  double a = area_of(r);
  auto pos = std::upper_bound(list.begin(), list.end(), a,
                              [](double v, const Rect& e) { return v < area_of(e); });
  list.insert(pos, r);
}

void place_guillotine(Sheet& s, int fi, const Item& it, bool turned) {
  SheetOut& o = s.out;
  double kerf = o.kerf;
  Rect F = o.free[static_cast<size_t>(fi)];
  double w = turned ? it.h : it.w, h = turned ? it.w : it.h;
  double x = F.x, y = F.y;
  o.parts.push_back({it.part, it.inst, x, y, w, h, turned});
  o.free.erase(o.free.begin() + fi);
  double cw = w + kerf, ch = h + kerf;
  double dw = F.w - cw, dh = F.h - ch;
  Rect added[2];
  int nAdded = 0;
  if (dw > dh) {
    if (dw > 0) added[nAdded++] = {x + cw, y, dw, F.h};
    if (dh > 0) added[nAdded++] = {x, y + ch, cw, dh};
    if (dw > 0) o.cuts.push_back({CutDir::v, x + w + kerf / 2, y, y + F.h - kerf, F.h - kerf});
    if (dh > 0) o.cuts.push_back({CutDir::h, y + h + kerf / 2, x, x + w, w});
  } else {
    if (dh > 0) added[nAdded++] = {x, y + ch, F.w, dh};
    if (dw > 0) added[nAdded++] = {x + cw, y, dw, ch};
    if (dh > 0) o.cuts.push_back({CutDir::h, y + h + kerf / 2, x, x + F.w - kerf, F.w - kerf});
    if (dw > 0) o.cuts.push_back({CutDir::v, x + w + kerf / 2, y, y + h, h});
  }
  for (int i = 0; i < nAdded; ++i) insert_by_area(o.free, added[i]);
}

bool overlaps(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && a.x + a.w > b.x && a.y < b.y + b.h && a.y + a.h > b.y;
}
bool contains(const Rect& c, const Rect& r) {
  return c.x <= r.x && c.y <= r.y && c.x + c.w >= r.x + r.w && c.y + c.h >= r.y + r.h;
}

void place_maxrects(Sheet& s, int fi, const Item& it, bool turned, std::vector<Rect>& next,
                    std::vector<char>& fresh, std::vector<size_t>& freshIdx) {
  SheetOut& o = s.out;
  double kerf = o.kerf;
  const Rect F0 = o.free[static_cast<size_t>(fi)];
  double w = turned ? it.h : it.w, h = turned ? it.w : it.h;
  double x = F0.x, y = F0.y;
  o.parts.push_back({it.part, it.inst, x, y, w, h, turned});
  Rect U{x, y, w + kerf, h + kerf};
  next.clear();
  fresh.clear();
  auto push = [&](const Rect& r) {
    if (r.w <= 0 || r.h <= 0) return;
    next.push_back(r);
    fresh.push_back(1);
  };
  for (const Rect& F : o.free) {
    if (!overlaps(U, F)) {
      next.push_back(F);
      fresh.push_back(0);
      continue;
    }
    if (U.x > F.x) push({F.x, F.y, U.x - F.x, F.h});
    if (U.x + U.w < F.x + F.w) push({U.x + U.w, F.y, F.x + F.w - U.x - U.w, F.h});
    if (U.y > F.y) push({F.x, F.y, F.w, U.y - F.y});
    if (U.y + U.h < F.y + F.h) push({F.x, U.y + U.h, F.w, F.y + F.h - U.y - U.h});
  }
  // Every pair of the new list is compared in principle. Two rectangles kept
  // unchanged from the old list both survived the previous pruning at the
  // same relative order, so neither can drop the other: only pairs with at
  // least one new piece are compared. Same survivors, far fewer comparisons.
  o.free.clear();
  const size_t n = next.size();
  freshIdx.clear();
  for (size_t i = 0; i < n; ++i)
    if (fresh[i]) freshIdx.push_back(i);
  auto dominated = [&](size_t i, size_t j) {
    const Rect& r = next[i];
    const Rect& c = next[j];
    if (!contains(c, r)) return false;
    double ra = area_of(r), ca = area_of(c);
    return ca > ra || (ca == ra && j < i);
  };
  for (size_t i = 0; i < n; ++i) {
    bool drop = false;
    if (fresh[i]) {
      for (size_t j = 0; j < n && !drop; ++j)
        if (j != i && dominated(i, j)) drop = true;
    } else {
      for (size_t k = 0; k < freshIdx.size() && !drop; ++k)
        if (dominated(i, freshIdx[k])) drop = true;
    }
    if (!drop) o.free.push_back(next[i]);
  }
  o.cuts.push_back({CutDir::p, 0, 0, 0, w + h});
}

bool place_on_shelf(Sheet& s, const Item& it) {
  SheetOut& o = s.out;
  double kerf = o.kerf, trim = o.trim;
  double R = o.W - trim, B = o.H - trim;
  for (auto& sh : o.shelves) {
    for (int t = 0; t < (it.canTurn ? 2 : 1); ++t) {
      double w = t ? it.h : it.w, h = t ? it.w : it.h;
      if (h <= sh.h && sh.x + w <= R) {
        o.parts.push_back({it.part, it.inst, sh.x, sh.y, w, h, t == 1});
        o.cuts.push_back({CutDir::v, sh.x + w + kerf / 2, sh.y, sh.y + sh.h, sh.h});
        sh.x += w + kerf;
        return true;
      }
    }
  }
  double y0 = o.shelves.empty() ? trim : o.shelves.back().y + o.shelves.back().h + kerf;
  for (int t = 0; t < (it.canTurn ? 2 : 1); ++t) {
    double w = t ? it.h : it.w, h = t ? it.w : it.h;
    if (y0 + h <= B && trim + w <= R) {
      o.shelves.push_back({trim + w + kerf, y0, h});
      o.parts.push_back({it.part, it.inst, trim, y0, w, h, t == 1});
      o.cuts.push_back({CutDir::h, y0 + h + kerf / 2, trim, R, R - trim});
      o.cuts.push_back({CutDir::v, trim + w + kerf / 2, y0, y0 + h, h});
      return true;
    }
  }
  return false;
}

Sheet open_sheet(const PackRequest& req, int stockIndex) {
  const StockIn& st = req.stock[static_cast<size_t>(stockIndex)];
  Sheet s;
  s.out.stock = stockIndex;
  s.out.W = st.w;
  s.out.H = st.h;
  s.out.kerf = req.kerf;
  s.out.trim = req.trim;
  // Every piece claims one kerf right of and below itself; the added kerf lets
  // a piece end exactly on the trim line. Shelf sheets keep this rectangle too.
  s.out.free.push_back(
      {req.trim, req.trim, st.w - 2 * req.trim + req.kerf, st.h - 2 * req.trim + req.kerf});
  if (req.method == Method::shelf) {
    s.maxFreeW = -std::numeric_limits<double>::infinity();
    s.maxFreeH = s.maxFreeW;
  } else {
    refresh_bounds(s);
  }
  return s;
}

// Room of a sheet for the sheet index: for K width thresholds T_k = k * step,
// the greatest height of a free rectangle at least T_k wide (for shelves, of
// the room right of each shelf and of the height left for a new shelf). A
// piece fits only a rectangle at least its width wide and its height high, so
// the table refuses a sheet only when every exact fit test would.
constexpr int kRoomBuckets = 16;
struct Room {
  double h[kRoomBuckets];
  static Room none() {
    Room r;
    for (double& v : r.h) v = -std::numeric_limits<double>::infinity();
    return r;
  }
  void add(double rw, double rh, double step) {
    for (int k = 0; k < kRoomBuckets && k * step <= rw; ++k) h[k] = std::max(h[k], rh);
  }
  void merge(const Room& o) {
    for (int k = 0; k < kRoomBuckets; ++k) h[k] = std::max(h[k], o.h[k]);
  }
};

// The opened sheets' rooms in a max-tree, to find the first sheet (in opening
// order) that may take a piece without visiting the others.
class RoomTree {
 public:
  void push(const Room& r) {
    if (n_ == cap_) grow();
    set(n_++, r);
  }
  void set(size_t i, const Room& r) {
    size_t k = i + cap_;
    t_[k] = r;
    for (k >>= 1; k >= 1; k >>= 1) {
      t_[k] = t_[2 * k];
      t_[k].merge(t_[2 * k + 1]);
    }
  }
  // Calls visit(i) on every sheet, in opening order, whose room may admit the
  // piece, until visit returns true. `ok` must hold for a room whenever it
  // holds for a smaller one, so a subtree whose maxima fail is skipped whole.
  template <class Ok, class Visit>
  bool visit_candidates(const Ok& ok, const Visit& visit) const {
    return n_ ? walk(1, 0, cap_, ok, visit) : false;
  }

 private:
  template <class Ok, class Visit>
  bool walk(size_t node, size_t lo, size_t hi, const Ok& ok, const Visit& visit) const {
    if (lo >= n_ || !ok(t_[node])) return false;
    if (hi - lo == 1) return visit(lo);
    size_t mid = (lo + hi) / 2;
    return walk(2 * node, lo, mid, ok, visit) || walk(2 * node + 1, mid, hi, ok, visit);
  }
  void grow() {
    size_t cap = cap_ ? cap_ * 2 : 64;
    std::vector<Room> t(2 * cap, Room::none());
    for (size_t i = 0; i < n_; ++i) t[cap + i] = t_[cap_ + i];
    for (size_t k = cap - 1; k >= 1; --k) {
      t[k] = t[2 * k];
      t[k].merge(t[2 * k + 1]);
    }
    t_ = std::move(t);
    cap_ = cap;
  }
  size_t n_ = 0, cap_ = 0;
  std::vector<Room> t_;
};

Room sheet_room(Method m, const Sheet& s, double step) {
  Room r = Room::none();
  const SheetOut& o = s.out;
  if (m != Method::shelf) {
    for (const Rect& f : o.free) r.add(f.w, f.h, step);
    return r;
  }
  double R = o.W - o.trim, B = o.H - o.trim;
  double y0 = o.shelves.empty() ? o.trim : o.shelves.back().y + o.shelves.back().h + o.kerf;
  r.add(R - o.trim, B - y0, step);
  for (const Shelf& sh : o.shelves) r.add(R - sh.x, sh.h, step);
  return r;
}

// The bucket whose threshold is at most w - slack (so every rectangle a piece
// of width w fits in counts in it).
int room_bucket(double w, double slack, double step) {
  int k = 0;
  while (k + 1 < kRoomBuckets && (k + 1) * step <= w - slack) ++k;
  return k;
}

struct Packer {
  const PackRequest& req;
  std::vector<Rect> next;
  std::vector<char> fresh;
  std::vector<size_t> freshIdx;

  bool try_sheet(Sheet& s, const Item& it) {
    if (s.hasRefusal && it.w >= s.refusedW && it.h >= s.refusedH && (!it.canTurn || s.refusedTurn))
      return false;
    bool ok = req.method == Method::shelf ? try_shelf(s, it) : try_free(s, it);
    if (ok) {
      s.hasRefusal = false;
    } else {
      s.hasRefusal = true;
      s.refusedW = it.w;
      s.refusedH = it.h;
      s.refusedTurn = it.canTurn;
    }
    return ok;
  }

  bool try_free(Sheet& s, const Item& it) {
    Choice c = find_best_free_rect(req.method, s, it);
    if (c.index < 0) return false;
    if (req.method == Method::guillotine)
      place_guillotine(s, c.index, it, c.turned);
    else
      place_maxrects(s, c.index, it, c.turned, next, fresh, freshIdx);
    refresh_bounds(s);
    return true;
  }

  bool try_shelf(Sheet& s, const Item& it) {
    const SheetOut& o = s.out;
    // maxFreeW / maxFreeH hold, for shelf sheets, the widest room right of a
    // shelf and the tallest shelf; a piece that fits neither an existing shelf
    // nor a new one by these bounds is refused without scanning.
    double R = o.W - o.trim, B = o.H - o.trim;
    double y0 = o.shelves.empty() ? o.trim : o.shelves.back().y + o.shelves.back().h + o.kerf;
    bool maybe = false;
    for (int t = 0; t < (it.canTurn ? 2 : 1) && !maybe; ++t) {
      double w = t ? it.h : it.w, h = t ? it.w : it.h;
      // The slack covers the rounding of R - x against x + w <= R.
      if (!o.shelves.empty() && h <= s.maxFreeH && w <= s.maxFreeW + kFitTolerance) maybe = true;
      if (y0 + h <= B && o.trim + w <= R) maybe = true;
    }
    if (!maybe) return false;
    if (!place_on_shelf(s, it)) return false;
    double room = -std::numeric_limits<double>::infinity(), mh = room;
    for (const Shelf& sh : s.out.shelves) {
      room = std::max(room, R - sh.x);
      mh = std::max(mh, sh.h);
    }
    s.maxFreeW = room;
    s.maxFreeH = mh;
    return true;
  }
};

}  // namespace

const char* method_name(Method m) {
  switch (m) {
    case Method::guillotine:
      return "guillotine";
    case Method::maxrects_baf:
      return "maxrects-baf";
    case Method::maxrects_bssf:
      return "maxrects-bssf";
    case Method::maxrects_blsf:
      return "maxrects-blsf";
    case Method::shelf:
      return "shelf";
  }
  return "guillotine";
}

std::optional<Method> method_from_name(const std::string& s) {
  for (int i = 0; i <= 4; ++i)
    if (s == method_name(static_cast<Method>(i))) return static_cast<Method>(i);
  return std::nullopt;
}

std::optional<Error> validate(const PackRequest& req) {
  auto bad = [](Status st, std::string msg) {
    return std::optional<Error>(Error{st, std::move(msg)});
  };
  if (static_cast<int>(req.method) < 0 || static_cast<int>(req.method) > 4)
    return bad(Status::bad_value, "unknown packing method");
  if (!finite_in(req.kerf, 0, kMaxLength))
    return bad(Status::bad_value, "kerf must be a number from 0 to 1000000 mm");
  if (!finite_in(req.trim, 0, kMaxLength))
    return bad(Status::bad_value, "trim must be a number from 0 to 1000000 mm");
  if (req.stock.empty()) return bad(Status::no_stock, "Dodaj najpierw płytę");
  if (req.parts.empty()) return bad(Status::no_parts, "Dodaj najpierw elementy");
  int64_t sheets = 0;
  for (size_t i = 0; i < req.stock.size(); ++i) {
    const StockIn& s = req.stock[i];
    std::string at = "stock entry " + std::to_string(i + 1);
    if (!(std::isfinite(s.w) && s.w > 0 && s.w <= kMaxLength && std::isfinite(s.h) && s.h > 0 &&
          s.h <= kMaxLength))
      return bad(Status::bad_value,
                 at + ": width and height must be numbers above 0 and at most 1000000 mm");
    if (!(std::isfinite(s.qty) && s.qty > 0))
      return bad(Status::bad_value, at + ": quantity must be a number above 0");
    if (s.qty > kMaxQty) return bad(Status::too_many, at + ": quantity over 100000");
    sheets += static_cast<int64_t>(std::ceil(s.qty));
  }
  if (sheets > kMaxSheets) return bad(Status::too_many, "more than 100000 sheets in stock");
  int64_t pieces = 0;
  for (size_t i = 0; i < req.parts.size(); ++i) {
    const PartIn& p = req.parts[i];
    std::string at = "part " + std::to_string(i + 1);
    if (!(std::isfinite(p.w) && p.w > 0 && p.w <= kMaxLength && std::isfinite(p.h) && p.h > 0 &&
          p.h <= kMaxLength))
      return bad(Status::bad_value,
                 at + ": width and height must be numbers above 0 and at most 1000000 mm");
    if (!(std::isfinite(p.qty) && p.qty > 0))
      return bad(Status::bad_value, at + ": quantity must be a number above 0");
    if (p.qty > kMaxQty) return bad(Status::too_many, at + ": quantity over 100000");
    if (static_cast<int>(p.shape) < 0 || static_cast<int>(p.shape) > 3)
      return bad(Status::bad_value, at + ": unknown shape");
    pieces += static_cast<int64_t>(std::ceil(p.qty));
  }
  if (pieces > kMaxInstances) return bad(Status::too_many, "more than 200000 pieces in one plan");
  return std::nullopt;
}

PackResult pack(const PackRequest& req) {
  // Expansion: inst = 1, 2, ... while the counter is below qty.
  std::vector<Item> items;
  for (size_t pi = 0; pi < req.parts.size(); ++pi) {
    const PartIn& p = req.parts[pi];
    bool canTurn = req.rot && p.rot == 1 && p.shape != Shape::circle;
    for (int i = 0; i < p.qty; ++i)
      items.push_back({static_cast<int>(pi), i + 1, p.w, p.h, canTurn});
  }
  // Stable ordering; equal keys keep the expansion order.
  auto areaOf = [](const Item& a) { return a.w * a.h; };
  auto longOf = [](const Item& a) { return std::max(a.w, a.h); };
  switch (req.method) {
    case Method::maxrects_blsf:
      std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        double la = longOf(a), lb = longOf(b);
        if (la != lb) return la > lb;
        return areaOf(a) > areaOf(b);
      });
      break;
    case Method::shelf:
      std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.h != b.h) return a.h > b.h;
        return a.w > b.w;
      });
      break;
    default:
      std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        double aa = areaOf(a), ab = areaOf(b);
        if (aa != ab) return aa > ab;
        return longOf(a) > longOf(b);
      });
      break;
  }

  Packer packer{req, {}, {}, {}};
  std::vector<Sheet> opened;
  size_t qStock = 0;
  double qCount = 0;  // sheets already taken from req.stock[qStock]
  auto queueNext = [&]() -> int {
    while (qStock < req.stock.size() && !(qCount < req.stock[qStock].qty)) {
      ++qStock;
      qCount = 0;
    }
    if (qStock >= req.stock.size()) return -1;
    qCount += 1;
    return static_cast<int>(qStock);
  };

  PackResult res;
  RoomTree rooms;
  // A filter only: the slack covers rounding of the rooms against the exact
  // fit tests (x + w <= R against w <= R - x).
  constexpr double kSlack = 0.001;
  const double pad = req.method == Method::shelf ? 0 : req.kerf;
  double longest = 0;
  for (const StockIn& st : req.stock) longest = std::max(longest, std::max(st.w, st.h));
  const double step = (longest + pad) / kRoomBuckets;
  for (const Item& it : items) {
    bool placed = false;
    const double nw = it.w + pad, nh = it.h + pad;
    const int kw = room_bucket(nw, kSlack, step), kh = room_bucket(nh, kSlack, step);
    const bool canTurn = it.canTurn;
    auto admits = [=](const Room& r) {
      return nh <= r.h[kw] + kSlack || (canTurn && nw <= r.h[kh] + kSlack);
    };
    placed = rooms.visit_candidates(admits, [&](size_t i) {
      if (!packer.try_sheet(opened[i], it)) return false;
      rooms.set(i, sheet_room(req.method, opened[i], step));
      return true;
    });
    while (!placed) {
      int si = queueNext();
      if (si < 0) break;
      opened.push_back(open_sheet(req, si));
      placed = packer.try_sheet(opened.back(), it);
      rooms.push(sheet_room(req.method, opened.back(), step));
    }
    if (!placed) res.unfit.push_back({it.part, it.inst});
  }
  for (Sheet& s : opened)
    if (!s.out.parts.empty()) res.sheets.push_back(std::move(s.out));
  return res;
}

}  // namespace kelvane::nest
