/*
 * Validates the JSON bodies of price lists and their items and derives an item's effective price.
 * Text and number fields are read through two shared helpers. The helpers record each problem in
 * the caller's FieldErrors under a kebab-case code and keep going, so a caller can collect every
 * field's error before throwing once. Every function is pure: each reads only its arguments and
 * touches no database.
 */
#include "price_list_rules.hpp"

#include <algorithm>

#include "core/http/validate.hpp"
#include "core/money/money.hpp"
#include "core/text/fold.hpp"

namespace kelvane::pricing {

using money::Decimal;

namespace {

// Turns a JSON field name into the stem of its error codes, e.g. "unit_price" → "unit-price", so
// codes read "unit-price-must-be-a-number".
std::string kebab(const std::string& field) {
  std::string out = field;
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

// A field that is absent, null or only whitespace gives nullopt. A non-string value records an
// error and also gives nullopt. A text that is too long records an error but is still returned,
// trimmed, so the caller's later throw_if_any is what rejects it.
std::optional<std::string> optional_text(const json& body, const std::string& field,
                                         const std::string& key, std::size_t max_len,
                                         http::FieldErrors& errors) {
  if (!body.contains(field) || body[field].is_null()) return std::nullopt;
  if (!body[field].is_string()) {
    errors.add(key, kebab(field) + "-must-be-a-string");
    return std::nullopt;
  }
  auto v = http::trim(body[field].get<std::string>());
  if (v.empty()) return std::nullopt;
  // The limit counts UTF-8 characters rather than bytes, so accented names are not cut short at
  // half the length.
  if (http::utf8_length(v) > max_len) errors.add(key, kebab(field) + "-exceeds-maximum-length");
  return v;
}

}  // namespace

std::string fold(const std::string& text) {
  return text::fold_text(text);
}

// Only the first failed check is recorded for a field, and each failure returns nullopt, so a
// rejected value never reaches the caller.
std::optional<Decimal> read_decimal(const json& body, const std::string& field,
                                    const std::string& error_key, const Decimal& min,
                                    const Decimal& max, int places, http::FieldErrors& errors) {
  if (!body.contains(field) || body[field].is_null()) return std::nullopt;
  const auto& v = body[field];
  // An empty or blank string is treated like an absent field, not as a number error, so forms may
  // send "" for an unset price.
  if (v.is_string() && http::trim(v.get<std::string>()).empty()) return std::nullopt;
  std::optional<Decimal> d;
  if (v.is_string())
    d = Decimal::parse(http::trim(v.get<std::string>()));
  else if (v.is_number())
    d = Decimal::from_json(v);
  const auto code = kebab(field);
  // Booleans, arrays and objects fall through both branches above with `d` unset, so they end here
  // as "-must-be-a-number".
  if (!d) {
    errors.add(error_key, code + "-must-be-a-number");
    return std::nullopt;
  }
  if (*d < min) {
    errors.add(error_key, code + "-must-be-at-least-" + min.to_string());
    return std::nullopt;
  }
  if (*d > max) {
    errors.add(error_key, code + "-exceeds-maximum");
    return std::nullopt;
  }
  // A value such as 12.34567 for a 4-place field is rejected rather than rounded, so stored `_e4`
  // integers never lose digits.
  if (d->fraction_digits() > places) {
    errors.add(error_key, code + "-has-too-many-decimals");
    return std::nullopt;
  }
  return d;
}

// `with_active` is true only for edits. On create, is_active keeps its default of true and any
// is_active in the body is ignored.
PriceListInput read_price_list(const json& body, bool with_active, http::FieldErrors& errors) {
  PriceListInput in;
  in.name = http::trim(http::get_string(body, "name", errors));
  // The length and required checks run only when get_string raised no type error, so a field never
  // gets two codes.
  if (!errors.has("name")) {
    if (in.name.empty())
      errors.add("name", "name-is-required");
    else if (http::utf8_length(in.name) > 255)
      errors.add("name", "name-exceeds-maximum-length");
  }
  // Unlike name and currency, kind is not trimmed, so " wood" fails the kKinds lookup.
  in.kind = http::get_string(body, "kind", errors);
  if (!errors.has("kind") && std::find(kKinds.begin(), kKinds.end(), in.kind) == kKinds.end())
    errors.add("kind", "kind-is-invalid");
  in.currency = http::trim(http::get_string(body, "currency", errors));
  if (!errors.has("currency")) {
    // Exactly three ASCII letters pass, and lower case is accepted and then upper-cased: "pln" is
    // stored as "PLN". The subtraction only ever sees letters already checked.
    bool ok = in.currency.size() == 3 &&
              std::all_of(in.currency.begin(), in.currency.end(),
                          [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
    if (!ok)
      errors.add("currency", "currency-must-be-3-characters");
    else
      std::transform(in.currency.begin(), in.currency.end(), in.currency.begin(),
                     [](char c) { return static_cast<char>(c >= 'a' ? c - 32 : c); });
  }
  in.description = optional_text(body, "description", "description", 5000, errors);
  in.supplier_id = http::get_int(body, "supplier_id", errors);
  // Zero or a negative id gets the same code as an id with no supplier row, which the routes'
  // check_supplier reports later.
  if (in.supplier_id && *in.supplier_id <= 0) errors.add("supplier_id", "supplier-does-not-exist");
  if (with_active) in.is_active = http::get_bool(body, "is_active", true, errors);
  return in;
}

// `prefix` ends with a dot, e.g. "rows.3.". For a non-object body that dot is dropped to give the
// key "rows.3"; with no prefix the key is "item". The returned ItemInput is then empty.
ItemInput read_item(const json& body, const std::string& prefix, http::FieldErrors& errors) {
  ItemInput in;
  if (!body.is_object()) {
    errors.add(prefix.empty() ? "item" : prefix.substr(0, prefix.size() - 1),
               "item-must-be-an-object");
    return in;
  }
  in.catalog_number = optional_text(body, "catalog_number", prefix + "catalog_number", 100, errors);
  auto name = optional_text(body, "name", prefix + "name", 255, errors);
  // "name-is-required" is added only when optional_text recorded no type or length error for the
  // name.
  if (!name && !errors.has(prefix + "name")) errors.add(prefix + "name", "name-is-required");
  in.name = name.value_or("");
  in.variant = optional_text(body, "variant", prefix + "variant", 255, errors);
  in.unit = optional_text(body, "unit", prefix + "unit", 20, errors);
  // Prices and quantities may range from 0 to 1000000000 with 4 decimals. Discounts may range from
  // 0 to 100 with 2 decimals.
  const Decimal zero, hundred = Decimal::from_int(100), big = Decimal::from_int(1000000000);
  in.unit_price = read_decimal(body, "unit_price", prefix + "unit_price", zero, big, 4, errors);
  in.price_with_processing = read_decimal(body, "price_with_processing",
                                          prefix + "price_with_processing", zero, big, 4, errors);
  in.discount_percent =
      read_decimal(body, "discount_percent", prefix + "discount_percent", zero, hundred, 2, errors);
  in.quantity_available =
      read_decimal(body, "quantity_available", prefix + "quantity_available", zero, big, 4, errors);
  return in;
}

std::optional<Decimal> effective_price(const ItemInput& item) {
  // A price with processing takes precedence whenever it is present, even when it is 0, so the
  // unit price is then ignored.
  const auto& base = item.price_with_processing ? item.price_with_processing : item.unit_price;
  if (!base) return std::nullopt;
  // A missing discount counts as zero. The result is rounded half-up to 4 places, the precision
  // the `_e4` columns hold.
  return money::apply_discount(*base, item.discount_percent.value_or(Decimal()))
      .round(4, money::Rounding::half_up);
}

}  // namespace kelvane::pricing
