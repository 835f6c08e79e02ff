/*
 * Checks pack end to end. The demo plan under each of the five methods must give set sheet counts,
 * unplaced pieces, pieces per sheet and money figures, formatted as the editor shows them. Small
 * one-sheet requests pin down placements, free rectangles, cuts, shelves, tie-breaks, tolerances
 * and turning rules. validate must refuse spoiled requests with a status and a message.
 * Flat-encoded fixtures pin placements of plans that tell the algorithm apart from near variants.
 * Packed sheets reach the figure functions through fig_sheet, which feeds a SheetOut into
 * finalize_sheet.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "demo.hpp"
#include "kelvane/flat.hpp"
#include "kelvane/nest.hpp"

namespace kn = kelvane::nest;
using kn::CutDir;
using kn::Method;
using kn::Rect;

namespace {

// Builds a request with one stock entry of qty sheets. The request-wide rotation switch is left at
// its default, so cases that depend on it set it themselves.
kn::PackRequest sheet_request(Method m, double W, double H, double trim, double kerf,
                              std::vector<kn::PartIn> parts, double qty = 1) {
  kn::PackRequest r;
  r.method = m;
  r.kerf = kerf;
  r.trim = trim;
  r.stock = {{W, H, qty}};
  r.parts = std::move(parts);
  return r;
}

// Copies a packed sheet into the form finalize_sheet takes. Cuts reduce to their lengths, and
// every piece counts as an unbanded rectangle of its placed size. Shape and edge figures therefore
// come out only where callers rebuild the pieces, as MatchesGoldenFigures does.
kn::FigSheet fig_sheet(const kn::SheetOut& s, double price = 38) {
  kn::FigSheet f{s.W, s.H, s.kerf, s.trim, price, false, s.free, s.shelves, {}, {}};
  for (const auto& c : s.cuts) f.cutLens.push_back(c.len);
  for (const auto& p : s.parts) f.parts.push_back({kn::Shape::rect, p.w, p.h, p.rotated, 0, {}});
  return f;
}

// Fields in order: direction, position of the cut line, start and end along it, and length; for
// example, a vertical cut at 600 from 0 to 500 has length 500.
kn::Cut cut(CutDir d, double pos, double a, double b, double len) {
  return {d, pos, a, b, len};
}

}  // namespace

// The figures the editor shows for its demonstration plan, per method.
struct DemoExpect {
  Method method;
  size_t sheets;
  std::vector<int> unfitParts;  // part index of each unplaced piece
  const char* waste;            // toFixed(1)
  const char* material;         // toFixed(2), zł
  const char* edgeMb;           // toFixed(1)
  const char* edgeCost;
  const char* total;
  std::vector<size_t> perSheet;  // pieces per sheet
};

// Lets gtest print a failing parameter by its method name.
void PrintTo(const DemoExpect& e, std::ostream* os) {
  *os << kn::method_name(e.method);
}

class DemoPlan : public ::testing::TestWithParam<DemoExpect> {};

TEST_P(DemoPlan, MatchesGoldenFigures) {
  const DemoExpect& e = GetParam();
  auto req = demo::request(e.method);
  // validate gives an empty result for an acceptable request; pack runs only after that.
  ASSERT_FALSE(kn::validate(req));
  kn::PackResult res = kn::pack(req);
  ASSERT_EQ(res.sheets.size(), e.sheets);
  std::vector<int> unfit;
  // Unplaced pieces are compared by part index, one entry per piece, so two pieces of part 5
  // appear as {5, 5}.
  for (const auto& u : res.unfit) unfit.push_back(u.part);
  EXPECT_EQ(unfit, e.unfitParts);

  auto dparts = demo::parts();
  std::vector<kn::SheetFigures> figs;
  for (size_t i = 0; i < res.sheets.size(); ++i) {
    const auto& s = res.sheets[i];
    EXPECT_EQ(s.parts.size(), e.perSheet[i]) << "sheet " << i + 1;
    // The price comes from the stock entry the sheet was cut from.
    kn::FigSheet fs = fig_sheet(s, demo::kStockPrice[s.stock]);
    // fig_sheet's plain rectangles are replaced with pieces carrying the demo part's shape and
    // edge mask, so area and banding match the editor's. w and h stay the placed size, and rotated
    // tells part_edge_length which sides are the piece's own.
    fs.parts.clear();
    for (const auto& p : s.parts) {
      const auto& d = dparts[static_cast<size_t>(p.part)];
      fs.parts.push_back({d.in.shape, p.w, p.h, p.rotated, d.edges, {}});
    }
    // 250 is the smallest remnant size that counts.
    figs.push_back(kn::finalize_sheet(fs, 250));
  }
  // 4.5 is the edge price per 1000 of length; in figures_test, 4000 gives 18.
  kn::PlanFigures plan = kn::plan_figures(figs, 4.5);
  EXPECT_EQ(kn::to_fixed(plan.wastePercent, 1), e.waste);
  EXPECT_EQ(kn::to_fixed(plan.cost, 2), e.material);
  // Edge length is in millimetres; dividing by 1000 gives the metres shown.
  EXPECT_EQ(kn::to_fixed(plan.edge / 1000, 1), e.edgeMb);
  EXPECT_EQ(kn::to_fixed(plan.edgeCost, 2), e.edgeCost);
  EXPECT_EQ(kn::to_fixed(plan.totalCost, 2), e.total);
  EXPECT_GE(plan.wasteCost, 0);
}

// The demo holds 6 + 6 + 8 + 10 + 4 + 2 + 2 + 1 = 39 pieces, and placed plus unplaced pieces add
// up to that: guillotine 37 + 2, shelf 36 + 3, BLSF 10 + 14 + 14 + 1. Part 5 is Cokół (2400 x 100)
// and part 3 is Półka (560 x 540).
INSTANTIATE_TEST_SUITE_P(Methods, DemoPlan,
                         ::testing::Values(DemoExpect{Method::guillotine,
                                                      3,
                                                      {5, 5},
                                                      "25.5",
                                                      "660.74",
                                                      "35.4",
                                                      "159.37",
                                                      "820.12",
                                                      {10, 12, 15}},
                                           DemoExpect{Method::maxrects_baf,
                                                      3,
                                                      {},
                                                      "22.8",
                                                      "660.74",
                                                      "40.2",
                                                      "180.97",
                                                      "841.72",
                                                      {10, 13, 16}},
                                           DemoExpect{Method::maxrects_bssf,
                                                      3,
                                                      {},
                                                      "22.8",
                                                      "660.74",
                                                      "40.2",
                                                      "180.97",
                                                      "841.72",
                                                      {9, 13, 17}},
                                           DemoExpect{Method::maxrects_blsf,
                                                      4,
                                                      {},
                                                      "25.8",
                                                      "687.98",
                                                      "40.2",
                                                      "180.97",
                                                      "868.95",
                                                      {10, 14, 14, 1}},
                                           DemoExpect{Method::shelf,
                                                      4,
                                                      {3, 3, 3},
                                                      "30.8",
                                                      "687.98",
                                                      "38.5",
                                                      "173.41",
                                                      "861.39",
                                                      {12, 11, 12, 1}}),
                         [](const auto& info) {
                           // Parameter names may hold only letters, digits and underscores, so
                           // dashes in method names become underscores.
                           std::string n = kn::method_name(info.param.method);
                           for (auto& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

TEST(DemoPlan, GuillotineDetails) {
  kn::PackResult res = kn::pack(demo::request(Method::guillotine));
  ASSERT_EQ(res.sheets.size(), 3u);
  // Every guillotine sheet comes from stock entry 0, the 2800 x 2070 sheets.
  for (const auto& s : res.sheets) EXPECT_EQ(s.stock, 0);
  // The largest bounding box comes first and takes the only free rectangle.
  const auto& s1 = res.sheets[0];
  EXPECT_EQ(s1.parts[0].part, 7);
  EXPECT_EQ(s1.parts[0].x, 10);
  EXPECT_EQ(s1.parts[0].y, 10);
  // Part 7 (1200 x 900) sits at the trim corner. The vertical cut runs mid-kerf at 10 + 1200 + 3.2
  // / 2 = 1211.6, from 10 to 2070 − 10 = 2060. The horizontal cut runs at 10 + 900 + 1.6 = 911.6
  // across the 1200 width of that column.
  EXPECT_EQ(s1.cuts[0], cut(CutDir::v, 1211.6, 10, 2060, 2050));
  EXPECT_EQ(s1.cuts[1], cut(CutDir::h, 911.6, 10, 1210, 1200));
  double cutLen = 0;
  size_t cuts[3] = {}, rem = 0;
  double remArea = 0;
  // These figures come from plain rectangles through fig_sheet at its default price, summed over
  // the three sheets.
  for (size_t i = 0; i < 3; ++i) {
    cuts[i] = res.sheets[i].cuts.size();
    auto f = kn::finalize_sheet(fig_sheet(res.sheets[i]), 250);
    cutLen += f.cutLen;
    rem += f.rem.size();
    remArea += f.remArea;
  }
  EXPECT_EQ(cuts[0], 20u);
  EXPECT_EQ(cuts[1], 19u);
  EXPECT_EQ(cuts[2], 21u);
  EXPECT_EQ(kn::to_fixed(cutLen / 1000, 1), "51.4");
  EXPECT_EQ(rem, 9u);
  EXPECT_EQ(kn::to_fixed(remArea, 2), "2628863.36");
}

TEST(DemoPlan, BlsfFourthSheetIsTheOffcut) {
  kn::PackResult res = kn::pack(demo::request(Method::maxrects_blsf));
  ASSERT_EQ(res.sheets.size(), 4u);
  // With BLSF the fourth sheet is cut from stock entry 1, the 1120 x 640 offcut.
  EXPECT_EQ(res.sheets[3].stock, 1);
  EXPECT_EQ(res.sheets[3].W, 1120);
}

TEST(EdgeCases, ExactFitLeavesNothingAndOneMillimetreMoreDoesNotFit) {
  // A trim of 10 on each side leaves exactly 980 x 480.
  auto req =
      sheet_request(Method::guillotine, 1000, 500, 10, 3.2, {{980, 480, 1, 1, kn::Shape::rect}});
  auto res = kn::pack(req);
  ASSERT_EQ(res.sheets.size(), 1u);
  const auto& s = res.sheets[0];
  EXPECT_EQ(s.parts[0].x, 10);
  EXPECT_EQ(s.parts[0].y, 10);
  // An exact fit leaves no free rectangle, needs no cut and so yields no remnant.
  EXPECT_TRUE(s.free.empty());
  EXPECT_TRUE(s.cuts.empty());
  EXPECT_TRUE(kn::finalize_sheet(fig_sheet(s), 0).rem.empty());

  for (Method m : {Method::guillotine, Method::maxrects_baf, Method::maxrects_bssf,
                   Method::maxrects_blsf, Method::shelf}) {
    // 981 is one millimetre past the usable width, far beyond the fit tolerance, under every
    // method.
    auto wide = sheet_request(m, 1000, 500, 10, 3.2, {{981, 480, 1, 1, kn::Shape::rect}});
    auto r = kn::pack(wide);
    // No sheet is kept when the only piece does not fit.
    EXPECT_TRUE(r.sheets.empty()) << kn::method_name(m);
    ASSERT_EQ(r.unfit.size(), 1u);
    // Instance numbers start at 1.
    EXPECT_EQ(r.unfit[0].inst, 1);
  }
}

TEST(EdgeCases, SheetOpenedInVainIsDroppedAndNumberingHasNoGap) {
  kn::PackRequest r;
  r.kerf = 0;
  r.trim = 0;
  // The 500 x 500 entry cannot hold the 1500 x 800 piece, so only the 2000 x 1000 sheet is kept,
  // and the result numbering starts with it.
  r.stock = {{500, 500, 1}, {2000, 1000, 1}};
  r.parts = {{1500, 800, 1, 0, kn::Shape::rect}};
  auto res = kn::pack(r);
  ASSERT_EQ(res.sheets.size(), 1u);
  EXPECT_EQ(res.sheets[0].stock, 1);
  // A later, smaller piece still uses the sheet opened in vain.
  r.parts.push_back({600, 600, 1, 0, kn::Shape::rect});
  r.parts.push_back({400, 400, 1, 0, kn::Shape::rect});
  res = kn::pack(r);
  ASSERT_EQ(res.sheets.size(), 2u);
  EXPECT_EQ(res.sheets[0].stock, 0);  // opened first: numbered 1
  EXPECT_EQ(res.sheets[0].parts[0].part, 2);
  EXPECT_EQ(res.sheets[1].stock, 1);
}

TEST(EdgeCases, Guillotine1000x500) {
  auto res = kn::pack(
      sheet_request(Method::guillotine, 1000, 500, 0, 0, {{600, 200, 1, 1, kn::Shape::rect}}));
  ASSERT_EQ(res.sheets.size(), 1u);
  const auto& s = res.sheets[0];
  // The vertical cut comes first. The piece's column keeps 600 x 300 beyond the piece, and the
  // rest of the sheet is 400 x 500; these guillotine free rectangles do not overlap.
  EXPECT_EQ(s.free, (std::vector<Rect>{{0, 200, 600, 300}, {600, 0, 400, 500}}));
  EXPECT_EQ(s.cuts, (std::vector<kn::Cut>{cut(CutDir::v, 600, 0, 500, 500),
                                          cut(CutDir::h, 200, 0, 600, 600)}));
  auto f = kn::finalize_sheet(fig_sheet(s), 250);
  EXPECT_EQ(f.rem, (std::vector<Rect>{{0, 200, 600, 300}, {600, 0, 400, 500}}));
  // Cut length is 500 + 600 = 1100.
  EXPECT_EQ(f.cutLen, 1100);
}

TEST(EdgeCases, MaxRects1000x500) {
  auto res = kn::pack(
      sheet_request(Method::maxrects_baf, 1000, 500, 0, 0, {{600, 200, 1, 1, kn::Shape::rect}}));
  const auto& s = res.sheets.at(0);
  EXPECT_EQ(s.free, (std::vector<Rect>{{600, 0, 400, 500}, {0, 200, 1000, 300}}));
  // MaxRects reports one cut of kind p whose length is the piece's perimeter, 2 · (600 + 200) =
  // 800.
  EXPECT_EQ(s.cuts, (std::vector<kn::Cut>{cut(CutDir::p, 0, 0, 0, 800)}));
  // The two free rectangles overlap in 400 x 300: the offcut is reported once
  // (the larger one), never as 500,000 mm2 on a sheet with 380,000 mm2 free.
  auto f = kn::finalize_sheet(fig_sheet(s), 250);
  EXPECT_EQ(f.rem, (std::vector<Rect>{{0, 200, 1000, 300}}));
  // Of the 200000 and 300000 rectangles only the larger is kept.
  EXPECT_EQ(f.remArea, 300000);
  EXPECT_LE(f.remArea, f.area - f.used);
}

TEST(EdgeCases, Shelf1000x500) {
  auto res =
      kn::pack(sheet_request(Method::shelf, 1000, 500, 0, 0, {{600, 200, 1, 1, kn::Shape::rect}}));
  const auto& s = res.sheets.at(0);
  EXPECT_EQ(s.shelves, (std::vector<kn::Shelf>{{600, 0, 200}}));
  // A full-width horizontal cut closes the shelf at the piece's height, and a vertical cut of the
  // shelf's height ends the piece.
  EXPECT_EQ(s.cuts, (std::vector<kn::Cut>{cut(CutDir::h, 200, 0, 1000, 1000),
                                          cut(CutDir::v, 600, 0, 200, 200)}));
  // Remnants: the room right of the shelf and the strip below it.
  auto f = kn::finalize_sheet(fig_sheet(s), 200);
  EXPECT_EQ(f.rem, (std::vector<Rect>{{600, 0, 400, 200}, {0, 200, 1000, 300}}));
  f = kn::finalize_sheet(fig_sheet(s), 250);
  // At a minimum of 250 the 400 x 200 room drops out for its 200 height.
  EXPECT_EQ(f.rem, (std::vector<Rect>{{0, 200, 1000, 300}}));
}

TEST(EdgeCases, CirclesAndLockedPartsAreNeverTurned) {
  // 400 x 800 only fits the 1000 x 500 sheet turned.
  for (bool rotSwitch : {true, false}) {
    auto r =
        sheet_request(Method::guillotine, 1000, 500, 0, 0, {{400, 800, 1, 1, kn::Shape::rect}});
    r.rot = rotSwitch;
    // With the switch on, the piece is turned to 800 x 400; with it off, the piece cannot be
    // placed.
    EXPECT_EQ(kn::pack(r).unfit.size(), rotSwitch ? 0u : 1u);
    r.parts[0].rot = 0;
    // A part with rot 0 is not turned even when the switch is on.
    EXPECT_EQ(kn::pack(r).unfit.size(), 1u);
    r.parts[0] = {400, 800, 1, 1, kn::Shape::circle};
    // A circle is not turned even with rot 1.
    EXPECT_EQ(kn::pack(r).unfit.size(), 1u);
  }
  // The shelf method keeps the same rule.
  auto r = sheet_request(Method::shelf, 1000, 500, 0, 0, {{400, 800, 1, 1, kn::Shape::circle}});
  EXPECT_EQ(kn::pack(r).unfit.size(), 1u);
}

TEST(EdgeCases, TurnTieKeepsTheUnturnedCandidate) {
  auto res = kn::pack(
      sheet_request(Method::guillotine, 500, 500, 0, 0, {{300, 200, 1, 1, kn::Shape::rect}}));
  const auto& s = res.sheets.at(0);
  // On a square sheet both orientations score the same, and the unturned candidate is kept.
  EXPECT_FALSE(s.parts[0].rotated);
  EXPECT_EQ(s.cuts, (std::vector<kn::Cut>{cut(CutDir::h, 200, 0, 500, 500),
                                          cut(CutDir::v, 300, 0, 200, 200)}));
  EXPECT_EQ(s.free, (std::vector<Rect>{{300, 0, 200, 200}, {0, 200, 500, 300}}));
}

TEST(EdgeCases, EqualSortKeysKeepListOrder) {
  // a and b have the same area and the same longer side, so sorting leaves them in list order and
  // part 0 is packed first.
  auto a = kn::PartIn{300, 200, 1, 0, kn::Shape::rect},
       b = kn::PartIn{200, 300, 1, 0, kn::Shape::rect};
  auto res = kn::pack(sheet_request(Method::guillotine, 500, 500, 0, 0, {a, b}));
  ASSERT_EQ(res.sheets.at(0).parts.size(), 2u);
  EXPECT_EQ(res.sheets[0].parts[0].part, 0);
  // b is not turned (rot 0) and goes under a at y 200; with the order swapped, a goes beside b at
  // x 200.
  EXPECT_EQ(res.sheets[0].parts[1].y, 200);
  res = kn::pack(sheet_request(Method::guillotine, 500, 500, 0, 0, {b, a}));
  EXPECT_EQ(res.sheets[0].parts[0].part, 0);
  EXPECT_EQ(res.sheets[0].parts[1].x, 200);
  // Pieces of one definition keep their inst order.
  res = kn::pack(sheet_request(Method::shelf, 500, 500, 0, 0, {{100, 100, 3, 1, kn::Shape::rect}}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(res.sheets[0].parts[static_cast<size_t>(i)].inst, i + 1);
}

TEST(EdgeCases, FitToleranceAbsorbsRounding) {
  // 1000.3 - 2 * 0.1 rounds to 1000.0999999999999, just below the part.
  auto res = kn::pack(sheet_request(Method::guillotine, 1000.3, 500, 0.1, 0,
                                    {{1000.1, 499.8, 1, 0, kn::Shape::rect}}));
  EXPECT_EQ(res.sheets.size(), 1u);
  EXPECT_TRUE(res.unfit.empty());
}

TEST(EdgeCases, FractionalQuantityYieldsTheNextWholeNumber) {
  auto res = kn::pack(
      sheet_request(Method::guillotine, 1000, 1000, 0, 0, {{100, 100, 2.5, 1, kn::Shape::rect}}));
  // A quantity of 2.5 gives three pieces.
  EXPECT_EQ(res.sheets.at(0).parts.size(), 3u);
}

TEST(EdgeCases, BssfAndBlsfScoresPickDifferentRectangles) {
  // Free list after a 500 x 500 piece on 1000 x 800: right (500,0,500,500),
  // below (0,500,1000,300). A 480 x 290 piece: BSSF prefers the snug height of
  // the bottom strip, BLSF the smaller long leftover of the square.
  kn::PartIn first{500, 500, 1, 0, kn::Shape::rect}, second{480, 290, 1, 0, kn::Shape::rect};
  auto bssf = kn::pack(sheet_request(Method::maxrects_bssf, 1000, 800, 0, 0, {first, second}));
  auto blsf = kn::pack(sheet_request(Method::maxrects_blsf, 1000, 800, 0, 0, {first, second}));
  const auto& pb = bssf.sheets.at(0).parts.at(1);
  const auto& pl = blsf.sheets.at(0).parts.at(1);
  // BSSF: the square leaves 20 and 210 (short side 20) and the strip leaves 520 and 10 (short side
  // 10), so the strip at y 500 wins. BLSF compares the long leftovers, 210 against 520, so the
  // square at x 500 wins.
  EXPECT_EQ(pb.y, 500);
  EXPECT_EQ(pl.x, 500);
}

TEST(Validate, RefusesInputNoWorkshopWouldSend) {
  const double inf = std::numeric_limits<double>::infinity(),
               nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::function<void(kn::PackRequest&)> spoil;
    kn::Status status;
  };
  // Each case starts from the valid demo request and spoils one thing, and every refusal must
  // carry a message. Non-finite, negative or zero values give bad_value, finite but very large
  // counts give too_many, and empty lists get their own statuses.
  std::vector<Case> cases = {
      {"infinite quantity", [&](auto& r) { r.parts[0].qty = inf; }, kn::Status::bad_value},
      {"huge quantity", [](auto& r) { r.parts[0].qty = 1e7; }, kn::Status::too_many},
      {"too many pieces",
       [](auto& r) {
         // Three definitions of 100000 each make 300000 pieces in all.
         r.parts = std::vector<kn::PartIn>(3, {10, 10, 100000, 1, kn::Shape::rect});
       },
       kn::Status::too_many},
      {"negative width", [](auto& r) { r.parts[0].w = -600; }, kn::Status::bad_value},
      {"NaN height", [&](auto& r) { r.parts[0].h = nan; }, kn::Status::bad_value},
      {"zero sheet", [](auto& r) { r.stock[0].w = 0; }, kn::Status::bad_value},
      {"infinite stock qty", [&](auto& r) { r.stock[0].qty = inf; }, kn::Status::bad_value},
      {"huge stock qty", [](auto& r) { r.stock[0].qty = 1e9; }, kn::Status::too_many},
      {"negative kerf", [](auto& r) { r.kerf = -1; }, kn::Status::bad_value},
      {"NaN trim", [&](auto& r) { r.trim = nan; }, kn::Status::bad_value},
      {"no stock", [](auto& r) { r.stock.clear(); }, kn::Status::no_stock},
      {"no parts", [](auto& r) { r.parts.clear(); }, kn::Status::no_parts},
  };
  for (const auto& c : cases) {
    auto r = demo::request(Method::guillotine);
    c.spoil(r);
    auto e = kn::validate(r);
    ASSERT_TRUE(e) << c.what;
    EXPECT_EQ(e->status, c.status) << c.what;
    EXPECT_FALSE(e->message.empty());
  }
  // The demo request is accepted under shelf too.
  EXPECT_FALSE(kn::validate(demo::request(Method::shelf)));
}

// Small plans that each tell the right algorithm from one plausible slip (the
// demonstration plan packs the same under all of them). Found by running
// mutated copies of the plain port on random plans; expected placements are
// the unmutated algorithm's.
struct SlipFixture {
  const char* slip;
  std::vector<double> request;  // flat pack request (kelvane/nest_abi.h)
  std::vector<kn::Placed> placed;
};

void PrintTo(const SlipFixture& f, std::ostream* os) {
  *os << f.slip;
}

class Slips : public ::testing::TestWithParam<SlipFixture> {};

TEST_P(Slips, PlacementsMatch) {
  const SlipFixture& f = GetParam();
  kn::PackRequest req;
  // Fixture requests go through the flat decoder, so they follow the layout of abi_test's encode.
  ASSERT_EQ(kn::decode_pack_request(f.request.data(), f.request.size(), req), kn::Status::ok);
  ASSERT_FALSE(kn::validate(req));
  auto res = kn::pack(req);
  // Each fixture fits on one sheet with nothing left over.
  ASSERT_EQ(res.sheets.size(), 1u);
  EXPECT_TRUE(res.unfit.empty());
  auto got = res.sheets[0].parts;
  for (auto& p : got) p.w = p.h = 0;  // compare part, inst, x, y, rotated
  EXPECT_EQ(got, f.placed);
}

// Builds an expected placement with zero w and h, to match the sizes zeroed in PlacementsMatch.
kn::Placed at(int part, int inst, double x, double y, bool rotated) {
  return {part, inst, x, y, 0, 0, rotated};
}

// In the first fixture, kerf 4 and trim 10 with a 71.25 wide part put the second piece at 10 +
// 71.25 + 4 = 85.25; later fixtures give 5.5 + 651 + 0.1 = 656.6 and 0.1 + 249.9 = 250 the same
// way. Positions are compared exactly, so 0.1 + 748 + 0.1 + 328 + 0.1 appears as its double result
// 1076.3000000000002.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, Slips,
    ::testing::Values(
        // New guillotine rectangles go after older ones of equal area.
        SlipFixture{"new_free_rects_before_equal_ones",
                    {1, 0, 4, 10, 0, 1, 1, 2500, 1250, 1, 71.25, 1127, 2, 1, 0},
                    {at(0, 1, 10, 10, false), at(0, 2, 85.25, 10, false)}},
        // The 1e-6 fit tolerance.
        SlipFixture{
            "no_fit_tolerance",
            {1, 2, 2.5, 10, 1, 1, 2, 2500, 1250, 1.5, 218, 447.7, 1, 1, 0, 443.1, 207, 3, 1, 0},
            {at(0, 1, 10, 10, false), at(1, 1, 10, 460.2, true), at(1, 2, 10, 905.8, false),
             at(1, 3, 219.5, 460.2, true)}},
        // Ties keep the first candidate (unturned before turned).
        SlipFixture{"last_candidate_wins_ties",
                    {1, 1, 3.3, 0, 1, 1, 1, 500, 500, 5, 205.1, 227, 1, 1, 0},
                    {at(0, 1, 0, 0, false)}},
        // Area-fit score weighted by 1000 before the short-side leftover.
        SlipFixture{"no_area_weight",
                    {1, 1, 0.1, 5.5, 0, 1, 1, 2500, 1250, 2, 651, 324, 2, 1, 0},
                    {at(0, 1, 5.5, 5.5, false), at(0, 2, 656.6, 5.5, false)}},
        // Of identical MaxRects free rectangles the first stays.
        SlipFixture{
            "identical_free_rects_keep_last",
            {1, 1, 0.1, 0.1, 1, 1, 2, 1216, 1374, 1, 86.25, 111, 1, 1, 0, 748, 328, 2.5, 1, 0},
            {at(1, 1, 0.1, 0.1, false), at(1, 2, 748.2, 0.1, true), at(1, 3, 0.1, 748.2, false),
             at(0, 1, 1076.3000000000002, 0.1, true)}},
        // The guillotine split runs along the longer leftover only when strictly longer.
        SlipFixture{"split_on_equal_leftovers",
                    {1, 0, 0, 0.1, 1, 1, 1, 500, 500, 5, 249.9, 249.9, 2, 1, 1},
                    {at(0, 1, 0.1, 0.1, false), at(0, 2, 250, 0.1, false)}}),
    [](const auto& info) { return std::string(info.param.slip); });

TEST(EdgeCases, EqualAreaGoesLongerSideFirst) {
  // B (200 x 200) is listed first, but A (100 x 400) has the same area and
  // the longer side, so A is packed first and B no longer fits.
  kn::PartIn b{200, 200, 1, 1, kn::Shape::rect}, a{100, 400, 1, 1, kn::Shape::rect};
  auto res = kn::pack(sheet_request(Method::guillotine, 400, 200, 0, 0, {b, a}));
  // Both parts have area 40000. A is turned to 400 x 200 and fills the 400 x 200 sheet, which
  // leaves B, part 0, unplaced.
  ASSERT_EQ(res.unfit.size(), 1u);
  EXPECT_EQ(res.unfit[0].part, 0);
  EXPECT_TRUE(res.sheets.at(0).parts.at(0).rotated);
}
