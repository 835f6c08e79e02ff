/*
 * Checks the flat array interface to the nesting engine. A hand-encoded request run through
 * run_pack must give exactly the array that encode_pack_result builds from a direct pack call.
 * Arrays with one spoiled entry, or a short length, must be refused with the matching status.
 * run_finalize must turn a flat sheet description into area, use, cut, edge and remnant figures.
 * The encode helper sets the request layout that the index arithmetic in the refusal cases relies
 * on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "demo.hpp"
#include "kelvane/flat.hpp"
#include "kelvane/nest_abi.h"

namespace kn = kelvane::nest;

namespace {
// Writes the layout run_pack reads: seven header entries (version 1, method, kerf, trim, rotation
// flag 0 or 1, stock count, part count), then w, h, qty for each stock entry and w, h, qty, rot,
// shape for each part.
std::vector<double> encode(const kn::PackRequest& r) {
  std::vector<double> d{1,
                        static_cast<double>(r.method),
                        r.kerf,
                        r.trim,
                        r.rot ? 1.0 : 0.0,
                        static_cast<double>(r.stock.size()),
                        static_cast<double>(r.parts.size())};
  for (const auto& s : r.stock) d.insert(d.end(), {s.w, s.h, s.qty});
  for (const auto& p : r.parts)
    d.insert(d.end(), {p.w, p.h, p.qty, static_cast<double>(p.rot), static_cast<double>(p.shape)});
  return d;
}
}  // namespace

TEST(Flat, PackRoundTripMatchesDirectCall) {
  auto req = demo::request(kn::Method::maxrects_baf);
  auto flat = encode(req);
  std::vector<double> out;
  ASSERT_EQ(kn::run_pack(flat.data(), flat.size(), out), kn::Status::ok);
  EXPECT_EQ(out, kn::encode_pack_result(kn::pack(req)));
  EXPECT_EQ(out[1], 3);  // sheets
  EXPECT_EQ(out[2], 0);  // unfit
}

TEST(Flat, MalformedRequestsAreRefused) {
  auto flat = encode(demo::request(kn::Method::guillotine));
  std::vector<double> out;
  struct Case {
    const char* what;
    size_t index;
    double value;
    kn::Status status;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Indices follow encode: seven header entries plus six for the demo's two stock entries put the
  // first part at 13, so 15 is its quantity and 17 its shape.
  for (const Case& c :
       {Case{"version", 0, 2, kn::Status::bad_version}, Case{"method", 1, 9, kn::Status::bad_value},
        Case{"stock count past end", 5, 1e9, kn::Status::bad_format},
        Case{"fractional count", 6, 1.5, kn::Status::bad_format},
        Case{"part qty 1e400", 7 + 6 + 2, inf, kn::Status::bad_value},
        Case{"shape", 7 + 6 + 4, 7, kn::Status::bad_value}}) {
    // A fresh copy per case keeps earlier spoilings from adding up.
    auto bad = flat;
    bad[c.index] = c.value;
    EXPECT_EQ(kn::run_pack(bad.data(), bad.size(), out), c.status) << c.what;
  }
  // First one entry fewer than the declared counts require, then no data at all.
  EXPECT_EQ(kn::run_pack(flat.data(), flat.size() - 1, out), kn::Status::bad_format);
  EXPECT_EQ(kn::run_pack(flat.data(), 0, out), kn::Status::bad_format);
}

TEST(Flat, FinalizeReturnsSheetAndPlanFigures) {
  // One 1000 x 500 sheet with a turned 500 x 500 piece banded on G.
  std::vector<double> req{1, 250, 4.5, 1, 1000, 500, 0, 0,   38,  0, 1,         0, 1,
                          1, 0,   0,   0, 0,    500, 0, 500, 500, 1, kn::edgeG, 0};
  std::vector<double> out;
  ASSERT_EQ(kn::run_finalize(req.data(), req.size(), out), kn::Status::ok);
  // [ver, n, area, used, remArea, cutLen, cost, edge, waste, nRem, ...]
  EXPECT_EQ(out[2], 500000);
  // The sheet area is 1000 x 500 = 500000 and the used area is 500 x 500 = 250000.
  EXPECT_EQ(out[3], 250000);
  EXPECT_EQ(out[5], 500);
  EXPECT_EQ(out[7], 500);  // the turned piece's own top is its placed height
  EXPECT_EQ(out[9], 0);    // free 0 x 0 is no remnant
  req[1] = -1;
  EXPECT_EQ(kn::run_finalize(req.data(), req.size(), out), kn::Status::bad_value);
  // Restored so that the next refusal comes only from the sheet count.
  req[1] = 250;
  req[3] = 5;  // more sheets than the array holds
  EXPECT_EQ(kn::run_finalize(req.data(), req.size(), out), kn::Status::bad_format);
}
