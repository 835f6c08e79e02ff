#pragma once
// The restocking order sent to the supplier, as a PDF document.
#include <string>

#include "suppliers.hpp"

namespace kelvane::suppliers {

std::string order_pdf(const json& order, const std::string& company_name);

}  // namespace kelvane::suppliers
