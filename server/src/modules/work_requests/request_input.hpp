#pragma once
// Validation of a work request's fields as the publisher sends them.
#include <cstdint>
#include <optional>
#include <string>

#include "core/db/table.hpp"
#include "core/http/context.hpp"
#include "core/http/field_reader.hpp"

namespace kelvane::work_requests {

inline constexpr std::size_t kTitleMax = 255;
inline constexpr std::size_t kShortDescriptionMax = 500;
inline constexpr std::size_t kDescriptionMax = 10000;
inline constexpr std::size_t kDescriptionMaxBytes = 100000;
inline constexpr std::size_t kPlaceMax = 255;
inline constexpr std::size_t kAddressMax = 500;
inline constexpr std::int64_t kMaxAmountCents = 90000000LL * 100;
inline constexpr std::size_t kMaxImages = 10;

// YYYY-MM-DD naming a real day.
bool is_iso_date(const std::string& text);

// Reads an amount of 0 to 90 000 000 into cents; codes "<field>-must-be-numeric",
// "-must-be-positive", "-exceeds-maximum-value" (with `code_prefix`, e.g. "offer-price").
std::optional<std::int64_t> read_amount(http::FieldReader& r, const json& body,
                                        const std::string& field, const std::string& code_prefix);

// The request's column values, or field errors in the reader. `stored` is the request
// as answered on an update (null on a create): its expiry date may stay in the past and
// its files stay attached.
db::Values read_request(http::Context& ctx, const json& body, http::FieldReader& r,
                        const json& stored);

}  // namespace kelvane::work_requests
