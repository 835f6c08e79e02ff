// C++ side of the flat boundary (layouts in kelvane/nest_abi.h): decoding,
// encoding and the two calls, shared by the WebAssembly exports and the native
// tools so both run the same code.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "kelvane/nest.hpp"

namespace kelvane::nest {

struct FinalizeRequest {
  double minRemnant = 250, edgePrice = 4.5;
  std::vector<FigSheet> sheets;
};

std::optional<Error> validate(const FinalizeRequest& req);

Status decode_pack_request(const double* d, size_t n, PackRequest& req);
std::vector<double> encode_pack_result(const PackResult& res);
Status decode_finalize_request(const double* d, size_t n, FinalizeRequest& req);
std::vector<double> encode_finalize_result(const std::vector<SheetFigures>& figs,
                                           const PlanFigures& plan);

Status run_pack(const double* d, size_t n, std::vector<double>& out);
Status run_finalize(const double* d, size_t n, std::vector<double>& out);

}  // namespace kelvane::nest
