/*
 * Checks the figure functions on hand-built inputs, without packing. It covers part area per
 * shape, banded edge length, and which free rectangles finalize_sheet reports as remnants. It also
 * covers plan totals and costs from plan_figures, the summary line, and number formatting that
 * must match JavaScript's toFixed. Each FigSheet starts with width, height, kerf, trim, price,
 * manual flag, free rectangles and shelves.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kelvane/nest.hpp"

namespace kn = kelvane::nest;
using kn::Rect;

TEST(Figures, PartAreaPerShape) {
  EXPECT_EQ(kn::part_area(kn::Shape::rect, 600, 400, {}), 240000);
  // A circle takes w as its diameter: π · 350².
  EXPECT_EQ(kn::part_area(kn::Shape::circle, 700, 700, {}), M_PI * (350.0 * 350.0));
  // An L counts three quarters of its 1200 x 900 box: 1,080,000 · 0.75 = 810000.
  EXPECT_EQ(kn::part_area(kn::Shape::L, 1200, 900, {}), 810000);
  // An outline with no points falls back to its bounding box.
  EXPECT_EQ(kn::part_area(kn::Shape::outline, 100, 50, {}), 5000);
  // Triangle, either winding.
  EXPECT_EQ(kn::part_area(kn::Shape::outline, 100, 50, {{0, 0}, {100, 0}, {0, 50}}), 2500);
  EXPECT_EQ(kn::part_area(kn::Shape::outline, 100, 50, {{0, 50}, {100, 0}, {0, 0}}), 2500);
}

TEST(Figures, EdgeLengthFollowsThePiecesOwnSides) {
  unsigned gd = kn::edgeG | kn::edgeD;
  // G and D are the two sides along the piece's own width: 2 · 720.
  EXPECT_EQ(kn::part_edge_length(720, 560, false, gd), 1440);
  // Turned: placed 560 x 720; its own top is still 720 long.
  EXPECT_EQ(kn::part_edge_length(560, 720, true, gd), 1440);
  // All four sides: 2 · 396 + 2 · 716 = 2224.
  EXPECT_EQ(kn::part_edge_length(396, 716, false, kn::edgeL | kn::edgeP | gd), 2224);
}

TEST(Figures, RemnantMinimumIsInclusiveAndShrinksByKerf) {
  kn::FigSheet s{1000, 500, 0, 0, 38, false, {{0, 200, 600, 300}, {600, 0, 400, 500}}, {}, {}, {}};
  // At 300 both rectangles qualify, the 600 x 300 one by its short side exactly; at 301 that one
  // drops out.
  EXPECT_EQ(kn::finalize_sheet(s, 300).rem.size(), 2u);
  EXPECT_EQ(kn::finalize_sheet(s, 301).rem, (std::vector<Rect>{{600, 0, 400, 500}}));
  // With a kerf, a free rectangle carries one kerf too many in each direction.
  kn::FigSheet k{1000, 500, 4, 0, 38, false, {{0, 204, 604, 300}}, {}, {}, {}};
  // The 604 x 300 rectangle at y 204 is reported as 600 x 296, one kerf off each size, so 296 is
  // the largest minimum it still meets.
  EXPECT_EQ(kn::finalize_sheet(k, 296).rem, (std::vector<Rect>{{0, 204, 600, 296}}));
  EXPECT_TRUE(kn::finalize_sheet(k, 297).rem.empty());
  // Must end within the trim line, with 1 mm tolerance.
  kn::FigSheet t{1000, 500, 0, 10, 38, false, {{10, 10, 981, 300}, {10, 10, 982, 300}}, {}, {}, {}};
  // The trim line is at 1000 − 10 = 990. A right edge at 10 + 981 = 991 is within the tolerance;
  // 10 + 982 = 992 is not.
  EXPECT_EQ(kn::finalize_sheet(t, 250).rem.size(), 1u);
}

TEST(Figures, ManualSheetHasNoRemnants) {
  kn::FigSheet s{1000, 500, 0, 0, 38, true, {{0, 200, 600, 300}}, {{600, 0, 200}}, {}, {}};
  // A manual sheet reports no remnant even with a free rectangle and a minimum of 0.
  EXPECT_TRUE(kn::finalize_sheet(s, 0).rem.empty());
}

TEST(Figures, OverlappingRemnantsAreCountedOnce) {
  // Three mutually overlapping MaxRects leftovers: the largest stays, then any
  // that does not overlap a kept one; the output keeps free-list order.
  kn::FigSheet s{3000,
                 3000,
                 0,
                 0,
                 38,
                 false,
                 {{0, 0, 300, 1000}, {0, 0, 1000, 300}, {0, 500, 400, 400}, {1200, 0, 300, 300}},
                 {},
                 {},
                 {}};
  auto f = kn::finalize_sheet(s, 250);
  // The areas are 300000, 300000, 160000 and 90000. The first of the two equal largest is kept.
  // The second and the 400 x 400 both overlap it, and the 300 x 300 at x 1200 overlaps nothing
  // kept.
  EXPECT_EQ(f.rem, (std::vector<Rect>{{0, 0, 300, 1000}, {1200, 0, 300, 300}}));
}

TEST(Figures, PlanFiguresAndSummary) {
  kn::SheetFigures a;
  a.area = 1000000;
  a.used = 600000;
  a.remArea = 100000;
  a.cost = 38;
  a.edge = 2000;
  kn::PlanFigures p = kn::plan_figures({a, a}, 4.5);
  EXPECT_EQ(p.area, 2000000);
  // Waste counts remnants too: (2,000,000 − 1,200,000) / 2,000,000 = 40%.
  EXPECT_DOUBLE_EQ(p.wastePercent, 40);
  EXPECT_DOUBLE_EQ(p.utilPercent, 60);
  // Waste cost leaves the remnant out: each sheet's (1,000,000 − 600,000 − 100,000) / 1,000,000 =
  // 0.3 of its price 38.
  EXPECT_DOUBLE_EQ(p.wasteCost, 2 * 0.3 * 38);
  // 4000 of edge at 4.5 per 1000 gives 18; the total adds this to both sheet prices, 76.
  EXPECT_DOUBLE_EQ(p.edgeCost, 18);
  EXPECT_DOUBLE_EQ(p.totalCost, 76 + 18);
  EXPECT_EQ(kn::project_summary(2, 37, 39, p), "2 płyt · 37/39 elem. · odpad 40.0%");
  EXPECT_EQ(kn::project_summary(0, 0, 3, kn::plan_figures({}, 4.5)),
            "0 płyt · 0/3 elem. · odpad —");
  EXPECT_EQ(kn::sheet_waste(kn::SheetFigures{}), 0);
}

TEST(Figures, ToFixedRoundsLikeJavaScript) {
  struct Row {
    double v;
    int d;
    const char* s;
  };
  // 0.25 is exact in binary and rounds up, while 0.35 and 1.005 are stored just below and round
  // down; a negative value that rounds to zero keeps its sign.
  for (const Row& r :
       {Row{25.5267, 1, "25.5"}, Row{0.25, 1, "0.3"}, Row{0.35, 1, "0.3"}, Row{1.005, 2, "1.00"},
        Row{2.5, 0, "3"}, Row{-0.04, 1, "-0.0"}, Row{99.95, 1, "100.0"}, Row{820.116, 2, "820.12"}})
    EXPECT_EQ(kn::to_fixed(r.v, r.d), r.s) << r.v;
  // Whole numbers print without a decimal part.
  EXPECT_EQ(kn::js_number(39), "39");
  EXPECT_EQ(kn::js_number(2.5), "2.5");
}

TEST(Figures, UnfitSummaryGroupsByNameInFirstAppearanceOrder) {
  // Names are grouped by equal strings and counted.
  auto s = kn::unfit_summary({"Cokół", "Półka", "Cokół"});
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0], (std::pair<std::string, int>{"Cokół", 2}));
  EXPECT_EQ(s[1], (std::pair<std::string, int>{"Półka", 1}));
}
