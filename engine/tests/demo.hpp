// The demonstration plan of the cut plan editor, as pack requests.
#pragma once

#include <string>
#include <vector>

#include "kelvane/nest.hpp"

namespace demo {

// edges is a bit mask built from edgeG, edgeD, edgeL and edgeP; zero means no banding.
struct DemoPart {
  std::string name;
  kelvane::nest::PartIn in;
  unsigned edges;
};

// Each PartIn gives width, height, quantity, rotation flag and shape, in that order; result pieces
// refer to parts by their index in this list.
inline std::vector<DemoPart> parts() {
  using kelvane::nest::Shape;
  using namespace kelvane::nest;
  return {
      {"Bok szafki", {720, 560, 6, 0, Shape::rect}, edgeG | edgeD},
      {"Wieniec", {564, 560, 6, 1, Shape::rect}, edgeG},
      {"Front", {396, 716, 8, 0, Shape::rect}, edgeL | edgeP | edgeG | edgeD},
      {"Półka", {560, 540, 10, 1, Shape::rect}, edgeG},
      {"Plecy", {760, 580, 4, 1, Shape::rect}, 0},
      {"Cokół", {2400, 100, 2, 0, Shape::rect}, edgeG},
      {"Blat okrągły", {700, 700, 2, 1, Shape::circle}, 0},
      {"Blat narożny", {1200, 900, 1, 0, Shape::L}, 0},
  };
}

inline kelvane::nest::PackRequest request(kelvane::nest::Method m) {
  kelvane::nest::PackRequest r;
  r.method = m;
  r.kerf = 3.2;
  r.trim = 10;
  r.rot = true;
  r.stock = {{2800, 2070, 3}, {1120, 640, 1}};
  for (const auto& p : parts()) r.parts.push_back(p.in);
  return r;
}

// Price of each stock entry, indexed by a sheet's stock index; both entries cost the same.
inline const double kStockPrice[] = {38, 38};

}  // namespace demo
