#pragma once
// Validation of the item body of the screens, with the codes the client translates.
#include <optional>
#include <string>
#include <vector>

#include "core/http/field_reader.hpp"

namespace kelvane::inventory {

struct ItemBody {
  json raw;           // the request body
  db::Values values;  // columns to write (only the fields sent, for a partial update)
  std::optional<std::string> quantity;  // decimal text, when sent
  std::optional<std::vector<std::int64_t>> type_ids;
  bool creating = false;
};

// Checks the body; `creating` requires the kind and the name and allows the source.
// Field errors are thrown together (422).
ItemBody read_item_body(http::Context& ctx, const json& body, bool creating);

}  // namespace kelvane::inventory
