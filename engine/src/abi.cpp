// Flat-array boundary (layouts in kelvane/nest_abi.h). Decoding checks every
// count against the array's length so a malformed request is refused, not read
// past its end.
#include <cmath>
#include <vector>

#include "kelvane/flat.hpp"
#include "kelvane/nest_abi.h"

namespace kelvane::nest {
namespace {

// Reads the request array front to back with one cursor; once a read runs past the end, `ok` stays
// false and every later read returns 0, so decoders can keep filling fields and check `ok` once
// afterwards.
struct Reader {
  const double* d;
  size_t n, i = 0;
  bool ok = true;
  double next() {
    if (i >= n) {
      ok = false;
      return 0;
    }
    return d[i++];
  }
  // A count: an integer from 0 up to what the rest of the array can hold.
  size_t count(size_t perItem) {
    // `!(v >= 0)` also refuses NaN. A count is refused when its items cannot fit in what is left:
    // with perItem 10 and 25 doubles left, 2 is accepted and 3 is not.
    double v = next();
    if (!ok || !(v >= 0) || v != std::floor(v) ||
        v * static_cast<double>(perItem) > static_cast<double>(n - i)) {
      ok = false;
      return 0;
    }
    return static_cast<size_t>(v);
  }
};

// Accepts exactly 0 to 3 (NaN fails every comparison); on anything else it clears `ok` and returns
// 0, so the cast to Shape still gets a valid value.
int shape_code(double v, bool& ok) {
  if (v == 0 || v == 1 || v == 2 || v == 3) return static_cast<int>(v);
  ok = false;
  return 0;
}

}  // namespace

Status decode_pack_request(const double* d, size_t n, PackRequest& req) {
  Reader r{d, n};
  // On an empty array, next() returns 0, which differs from the version, so the failed read is
  // reported as bad_format rather than bad_version.
  if (r.next() != KV_ABI_VERSION || !r.ok) return r.ok ? Status::bad_version : Status::bad_format;
  double m = r.next();
  if (!(m == 0 || m == 1 || m == 2 || m == 3 || m == 4))
    return r.ok ? Status::bad_value : Status::bad_format;
  req.method = static_cast<Method>(static_cast<int>(m));
  req.kerf = r.next();
  req.trim = r.next();
  // The plan's rotation switch takes any non-zero value as on, while a part's own flag below
  // counts only an exact 1.
  req.rot = r.next() != 0;
  // Both counts are bounded by the doubles left (3 per stock entry, 5 per part) before any resize,
  // so a huge count cannot trigger a huge allocation.
  double ns = r.next(), np = r.next();
  if (!r.ok || !(ns >= 0) || !(np >= 0) || ns != std::floor(ns) || np != std::floor(np) ||
      ns * 3 + np * 5 > static_cast<double>(n - r.i))
    return Status::bad_format;
  req.stock.resize(static_cast<size_t>(ns));
  for (auto& s : req.stock) {
    s.w = r.next();
    s.h = r.next();
    s.qty = r.next();
  }
  req.parts.resize(static_cast<size_t>(np));
  bool shapeOk = true;
  for (auto& p : req.parts) {
    p.w = r.next();
    p.h = r.next();
    p.qty = r.next();
    p.rot = r.next() == 1 ? 1 : 0;
    p.shape = static_cast<Shape>(shape_code(r.next(), shapeOk));
  }
  // A short array is reported before a bad shape code.
  if (!r.ok) return Status::bad_format;
  if (!shapeOk) return Status::bad_value;
  return Status::ok;
}

std::vector<double> encode_pack_result(const PackResult& res) {
  std::vector<double> o;
  // The size is computed from the same per-record widths written below (3 header, 2 per unfit, and
  // per sheet 5 + 7/4/3/5 per item), so `o` is allocated only once.
  size_t size = 3 + res.unfit.size() * 2;
  for (const auto& s : res.sheets)
    size += 5 + s.parts.size() * 7 + s.free.size() * 4 + s.shelves.size() * 3 + s.cuts.size() * 5;
  o.reserve(size);
  o.push_back(KV_ABI_VERSION);
  o.push_back(static_cast<double>(res.sheets.size()));
  o.push_back(static_cast<double>(res.unfit.size()));
  for (const auto& s : res.sheets) {
    o.insert(o.end(), {static_cast<double>(s.stock), static_cast<double>(s.parts.size()),
                       static_cast<double>(s.free.size()), static_cast<double>(s.shelves.size()),
                       static_cast<double>(s.cuts.size())});
    for (const auto& p : s.parts)
      o.insert(o.end(), {static_cast<double>(p.part), static_cast<double>(p.inst), p.x, p.y, p.w,
                         p.h, p.rotated ? 1.0 : 0.0});
    for (const auto& f : s.free) o.insert(o.end(), {f.x, f.y, f.w, f.h});
    for (const auto& sh : s.shelves) o.insert(o.end(), {sh.x, sh.y, sh.h});
    for (const auto& c : s.cuts)
      o.insert(o.end(), {static_cast<double>(c.dir), c.pos, c.a, c.b, c.len});
  }
  for (const auto& u : res.unfit)
    o.insert(o.end(), {static_cast<double>(u.part), static_cast<double>(u.inst)});
  return o;
}

Status decode_finalize_request(const double* d, size_t n, FinalizeRequest& req) {
  Reader r{d, n};
  double v = r.next();
  if (!r.ok) return Status::bad_format;
  if (v != KV_ABI_VERSION) return Status::bad_version;
  req.minRemnant = r.next();
  req.edgePrice = r.next();
  // Each sheet needs at least its 10-double header, hence perItem 10.
  size_t ns = r.count(10);
  if (!r.ok) return Status::bad_format;
  req.sheets.resize(ns);
  for (auto& s : req.sheets) {
    s.W = r.next();
    s.H = r.next();
    s.kerf = r.next();
    s.trim = r.next();
    s.price = r.next();
    s.manual = r.next() != 0;
    size_t nf = r.count(4), nsh = r.count(3), nc = r.count(1), np = r.count(6);
    if (!r.ok) return Status::bad_format;
    if (nf * 4 + nsh * 3 + nc + np * 6 > n - r.i) return Status::bad_format;
    s.free.resize(nf);
    for (auto& f : s.free) f = {r.next(), r.next(), r.next(), r.next()};
    s.shelves.resize(nsh);
    for (auto& sh : s.shelves) sh = {r.next(), r.next(), r.next()};
    s.cutLens.resize(nc);
    for (auto& c : s.cutLens) c = r.next();
    s.parts.resize(np);
    bool shapeOk = true;
    for (auto& p : s.parts) {
      p.shape = static_cast<Shape>(shape_code(r.next(), shapeOk));
      p.w = r.next();
      p.h = r.next();
      p.rotated = r.next() != 0;
      double e = r.next();
      // Edges must be an integer bit set from 0 to 15 (G|D|L|P); anything else is reported as
      // bad_value once the sheet has been read.
      if (!(e >= 0 && e <= 15 && e == std::floor(e))) shapeOk = false;
      p.edges = shapeOk ? static_cast<unsigned>(e) : 0;
      size_t pts = r.count(2);
      if (!r.ok) return Status::bad_format;
      p.outline.resize(pts);
      for (auto& pt : p.outline) pt = {r.next(), r.next()};
    }
    if (!r.ok) return Status::bad_format;
    if (!shapeOk) return Status::bad_value;
  }
  return r.ok ? Status::ok : Status::bad_format;
}

std::optional<Error> validate(const FinalizeRequest& req) {
  auto bad = [](std::string m) {
    return std::optional<Error>(Error{Status::bad_value, std::move(m)});
  };
  // Only the request-level numbers and the sheet sizes are checked here; edgePrice may be
  // negative. Messages number sheets from 1.
  if (!std::isfinite(req.minRemnant) || req.minRemnant < 0)
    return bad("minRemnant must be a number of at least 0");
  if (!std::isfinite(req.edgePrice)) return bad("edgePrice must be a number");
  for (size_t i = 0; i < req.sheets.size(); ++i) {
    const FigSheet& s = req.sheets[i];
    std::string at = "sheet " + std::to_string(i + 1);
    if (!(std::isfinite(s.W) && s.W > 0 && std::isfinite(s.H) && s.H > 0))
      return bad(at + ": width and height must be numbers above 0");
    if (!std::isfinite(s.kerf) || !std::isfinite(s.trim) || !std::isfinite(s.price))
      return bad(at + ": kerf, trim and price must be numbers");
  }
  return std::nullopt;
}

std::vector<double> encode_finalize_result(const std::vector<SheetFigures>& figs,
                                           const PlanFigures& plan) {
  std::vector<double> o;
  o.push_back(KV_ABI_VERSION);
  o.push_back(static_cast<double>(figs.size()));
  for (const auto& f : figs) {
    // Eight doubles per sheet, in layout order; the waste % is derived from area and used by
    // sheet_waste and is not stored in SheetFigures.
    o.insert(o.end(), {f.area, f.used, f.remArea, f.cutLen, f.cost, f.edge, sheet_waste(f),
                       static_cast<double>(f.rem.size())});
    for (const auto& r : f.rem) o.insert(o.end(), {r.x, r.y, r.w, r.h});
  }
  o.insert(o.end(), {plan.area, plan.used, plan.rem, plan.cut, plan.cost, plan.edge, plan.wasteCost,
                     plan.wastePercent, plan.utilPercent, plan.edgeCost, plan.totalCost});
  return o;
}

// Decoding, validation and packing run in that order; `out` is assigned only on success, and the
// caller sees only the Status, not the Error message.
Status run_pack(const double* d, size_t n, std::vector<double>& out) {
  PackRequest req;
  Status st = decode_pack_request(d, n, req);
  if (st != Status::ok) return st;
  if (auto err = validate(req)) return err->status;
  out = encode_pack_result(pack(req));
  return Status::ok;
}

Status run_finalize(const double* d, size_t n, std::vector<double>& out) {
  FinalizeRequest req;
  Status st = decode_finalize_request(d, n, req);
  if (st != Status::ok) return st;
  if (auto err = validate(req)) return err->status;
  std::vector<SheetFigures> figs;
  figs.reserve(req.sheets.size());
  // Each sheet's figures are computed on their own; the plan totals are then summed from these
  // figures, so they must all be ready before plan_figures runs.
  for (const auto& s : req.sheets) figs.push_back(finalize_sheet(s, req.minRemnant));
  out = encode_finalize_result(figs, plan_figures(figs, req.edgePrice));
  return Status::ok;
}

}  // namespace kelvane::nest
