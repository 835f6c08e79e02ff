/*
 * Validates an order request body into OrderInput, gathering every problem in one FieldErrors and
 * throwing them together at the end of read_order. Each scalar becomes a Field whose present flag
 * separates absent from sent, and a sent field without a value means cleared. Item and cost rows
 * are read by index with error keys like "items.<n>.<field>", and amounts become scaled integers
 * through money::parse_fixed. The creating flag makes the title required and allows a nested new
 * customer.
 */
#include "order_input.hpp"

#include "core/http/validate.hpp"
#include "core/text/rich_text.hpp"
#include "money.hpp"

namespace kelvane::orders {
namespace {

using http::FieldErrors;

// Limits on rich text: visible characters after sanitising and raw bytes before it; plus the most
// rows accepted in an items or costs list.
constexpr std::size_t kNoteMaxChars = 10000;
constexpr std::size_t kNoteMaxBytes = 256 * 1024;
constexpr std::size_t kMaxRows = 500;

// Text field: absent, null or blank (cleared), or trimmed text within `max` characters.
Field<std::string> text(const json& body, const char* name, std::size_t max, const char* too_long,
                        FieldErrors& e) {
  Field<std::string> f;
  if (!body.contains(name)) return f;
  f.present = true;
  const auto& v = body[name];
  if (v.is_null()) return f;
  // A wrong type records an error and leaves the field present with no value, which read_order
  // reads as cleared only if no error is thrown.
  if (!v.is_string()) {
    e.add(name, "invalid-type");
    return f;
  }
  auto t = http::trim(v.get<std::string>());
  if (t.empty()) return f;
  // An over-long text keeps its value but records the error, so the whole body still fails at
  // throw_if_any.
  if (http::utf8_length(t) > max) e.add(name, too_long);
  f.value = std::move(t);
  return f;
}

// Rich text: sanitised with the allow-list, limited on the text a reader sees.
Field<std::string> rich(const json& body, const char* name, const char* too_long, FieldErrors& e) {
  // Passing SIZE_MAX means only the byte cap applies before sanitising, so at most 256 KiB reaches
  // the sanitizer; the character limit is then checked on the sanitised result.
  auto f = text(body, name, SIZE_MAX, too_long, e);
  if (!f.value) return f;
  if (f.value->size() > kNoteMaxBytes) {
    e.add(name, too_long);
    return f;
  }
  auto clean = text::sanitize_rich_text(*f.value);
  if (text::rich_text_length(clean) > kNoteMaxChars) e.add(name, too_long);
  // Sanitised markup with zero readable length and no "<img" is stored as cleared.
  if (text::rich_text_length(clean) == 0 && clean.find("<img") == std::string::npos)
    f.value.reset();
  else
    f.value = std::move(clean);
  return f;
}

Field<std::int64_t> id(const json& body, const char* name, FieldErrors& e) {
  Field<std::int64_t> f;
  if (!body.contains(name)) return f;
  f.present = true;
  f.value = http::get_int(body, name, e);
  // A non-positive id keeps its value but records invalid-type.
  if (f.value && *f.value <= 0) e.add(name, "invalid-type");
  return f;
}

Field<std::string> date(const json& body, const char* name, FieldErrors& e) {
  auto f = text(body, name, 64, "invalid-date", e);
  // Only the first ten characters are kept, so a timestamp with a time part is cut to its date
  // before the calendar check.
  if (f.value) {
    *f.value = f.value->substr(0, 10);
    if (!is_valid_date(*f.value)) e.add(name, "invalid-date");
  }
  return f;
}

std::optional<std::string> row_text(const json& row, const char* name) {
  // A non-string or blank value counts as missing without an error of its own; the callers'
  // required checks report it.
  if (!row.contains(name) || !row[name].is_string()) return std::nullopt;
  auto t = http::trim(row[name].get<std::string>());
  if (t.empty()) return std::nullopt;
  return t;
}

std::string vat_of(const json& row, const std::string& at, FieldErrors& e) {
  // An absent or null rate defaults to VAT_23; a non-string becomes an empty code, which
  // vat_percent rejects.
  if (!row.contains("vat_rate") || row["vat_rate"].is_null()) return "VAT_23";
  const auto code = row["vat_rate"].is_string() ? row["vat_rate"].get<std::string>() : "";
  if (!money::vat_percent(code)) e.add(at + "vat_rate", "vat-rate-invalid");
  return code;
}

std::optional<std::int64_t> row_id(const json& row, const std::string& at, FieldErrors& e) {
  if (!row.contains("id") || row["id"].is_null()) return std::nullopt;
  // Only a positive JSON integer is accepted; a float or string id records an error.
  if (!row["id"].is_number_integer() || row["id"].get<std::int64_t>() <= 0) {
    e.add(at + "id", "invalid-type");
    return std::nullopt;
  }
  return row["id"].get<std::int64_t>();
}

// Reads one item row; a row that is not an object gets one error on the row key and an empty item.
ItemInput read_item(const json& row, std::size_t n, FieldErrors& e) {
  const std::string at = "items." + std::to_string(n) + ".";
  ItemInput it;
  if (!row.is_object()) {
    e.add("items." + std::to_string(n), "invalid-type");
    return it;
  }
  it.id = row_id(row, at, e);
  it.name = row_text(row, "name").value_or("");
  if (it.name.empty())
    e.add(at + "name", "item-name-required");
  else if (http::utf8_length(it.name) > 255)
    e.add(at + "name", "item-name-too-long");
  it.description = row_text(row, "description");
  if (it.description && http::utf8_length(*it.description) > 2000)
    e.add(at + "description", "item-description-too-long");
  it.unit = row_text(row, "unit");
  if (it.unit && http::utf8_length(*it.unit) > 50) e.add(at + "unit", "item-unit-too-long");
  const json q = row.contains("quantity") ? row["quantity"] : json();
  // Quantity uses three decimals, so "2.5" becomes 2500; zero, negatives and anything above
  // kMaxQuantity are rejected.
  if (auto v = money::parse_fixed(q, 3); !v)
    e.add(at + "quantity", "item-quantity-required");
  else if (*v <= 0)
    e.add(at + "quantity", "item-quantity-positive");
  else if (*v > money::kMaxQuantity)
    e.add(at + "quantity", "item-quantity-too-high");
  else
    it.quantity = *v;
  const json p = row.contains("unit_price") ? row["unit_price"] : json();
  if (auto v = money::parse_fixed(p, 2); !v)
    e.add(at + "unit_price", "item-price-required");
  else if (*v < 0)
    e.add(at + "unit_price", "item-price-negative");
  else if (*v > money::kMaxUnitPrice)
    e.add(at + "unit_price", "item-price-too-high");
  else
    it.unit_price = *v;
  it.vat_rate = vat_of(row, at, e);
  if (row.contains("discount_percent") && !row["discount_percent"].is_null()) {
    auto d = money::parse_fixed(row["discount_percent"], 2);
    // A discount of exactly zero is left unset, so the row stores no discount rather than 0.
    if (!d || *d < 0 || *d > money::kHundredPercent)
      e.add(at + "discount_percent", "item-discount-invalid");
    else if (*d > 0)
      it.discount_bp = d;
  }
  if (row.contains("inventory_item_id") && !row["inventory_item_id"].is_null()) {
    // Any integer is taken here; save_rows then rejects every row that carries one.
    if (!row["inventory_item_id"].is_number_integer())
      e.add(at + "inventory_item_id", "invalid-type");
    else
      it.inventory_item_id = row["inventory_item_id"].get<std::int64_t>();
  }
  return it;
}

// Same shape as read_item, but a cost is a single amount in minor units with no quantity, unit or
// discount.
CostInput read_cost(const json& row, std::size_t n, FieldErrors& e) {
  const std::string at = "additional_costs." + std::to_string(n) + ".";
  CostInput c;
  if (!row.is_object()) {
    e.add("additional_costs." + std::to_string(n), "invalid-type");
    return c;
  }
  c.id = row_id(row, at, e);
  c.name = row_text(row, "name").value_or("");
  if (c.name.empty())
    e.add(at + "name", "cost-name-required");
  else if (http::utf8_length(c.name) > 255)
    e.add(at + "name", "cost-name-too-long");
  c.description = row_text(row, "description");
  if (c.description && http::utf8_length(*c.description) > 2000)
    e.add(at + "description", "cost-description-too-long");
  const json a = row.contains("amount") ? row["amount"] : json();
  if (auto v = money::parse_fixed(a, 2); !v)
    e.add(at + "amount", "cost-amount-required");
  else if (*v < 0)
    e.add(at + "amount", "cost-amount-negative");
  else if (*v > money::kMaxAmount)
    e.add(at + "amount", "cost-amount-too-high");
  else
    c.amount = *v;
  c.vat_rate = vat_of(row, at, e);
  return c;
}

}  // namespace

bool is_valid_date(const std::string& s) {
  // The shape and the digits are checked first, so stoi only ever sees digits.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (s[i] < '0' || s[i] > '9') return false;
  const int y = std::stoi(s.substr(0, 4)), m = std::stoi(s.substr(5, 2)),
            d = std::stoi(s.substr(8, 2));
  if (y < 1900 || m < 1 || m > 12 || d < 1) return false;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Leap years are divisible by 4 except centuries, unless divisible by 400; February then allows
  // a 29th day.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

OrderInput read_order(const json& body, bool creating) {
  FieldErrors e;
  OrderInput in;
  in.title = text(body, "title", 255, "title-too-long", e);
  // Title is required on create, and on update only when it is sent. The has check avoids a second
  // error after a wrong type.
  if ((creating || in.title.present) && !in.title.value && !e.has("title"))
    e.add("title", "title-required");
  in.currency = text(body, "currency", 3, "currency-too-long", e);
  if (in.currency.value) {
    // The code is upper-cased before the letter check, so "abc" is accepted as "ABC".
    for (char& c : *in.currency.value) c = static_cast<char>(std::toupper(c));
    if (in.currency.value->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
      e.add("currency", "currency-invalid");
  }
  in.payment_method = text(body, "payment_method", 255, "payment-method-too-long", e);
  in.description = rich(body, "description", "description-too-long", e);
  in.internal_notes = rich(body, "internal_notes", "internal-notes-too-long", e);
  in.customer_notes = rich(body, "customer_notes", "customer-notes-too-long", e);
  in.priority = text(body, "priority", 20, "priority-invalid", e);
  if (in.priority.value && *in.priority.value != "low" && *in.priority.value != "normal" &&
      *in.priority.value != "high" && *in.priority.value != "urgent")
    e.add("priority", "priority-invalid");
  in.start_date = date(body, "start_date", e);
  in.deadline = date(body, "deadline", e);
  in.customer_id = id(body, "customer_id", e);
  in.stage_preset_id = id(body, "stage_preset_id", e);
  in.stage_id = id(body, "stage_id", e);
  if (body.contains("discount_percent")) {
    in.discount_bp.present = true;
    // An empty string clears the discount like null. Zero also leaves the value unset while
    // present stays true, which reads as cleared.
    if (!body["discount_percent"].is_null() && body["discount_percent"] != "") {
      auto d = money::parse_fixed(body["discount_percent"], 2);
      if (!d)
        e.add("discount_percent", "invalid-number");
      else if (*d < 0)
        e.add("discount_percent", "discount-negative");
      else if (*d > money::kHundredPercent)
        e.add("discount_percent", "discount-too-high");
      else if (*d > 0)
        in.discount_bp.value = d;
    }
  }
  if (body.contains("required_advance_amount")) {
    in.required_advance.present = true;
    if (!body["required_advance_amount"].is_null()) {
      auto a = money::parse_fixed(body["required_advance_amount"], 2);
      // Unlike the discount, a zero advance is kept as a value.
      if (!a || *a < 0 || *a > money::kMaxAmount)
        e.add("required_advance_amount", "invalid-amount");
      else
        in.required_advance.value = a;
    }
  }
  if (body.contains("items") && !body["items"].is_null()) {
    in.has_items = true;
    // A non-array, or more than 500 rows, fails the whole list before any row is read.
    if (!body["items"].is_array() || body["items"].size() > kMaxRows) {
      e.add("items", "invalid-type");
    } else {
      for (std::size_t i = 0; i < body["items"].size(); ++i)
        in.items.push_back(read_item(body["items"][i], i, e));
    }
  }
  if (body.contains("additional_costs") && !body["additional_costs"].is_null()) {
    in.has_costs = true;
    if (!body["additional_costs"].is_array() || body["additional_costs"].size() > kMaxRows) {
      e.add("additional_costs", "invalid-type");
    } else {
      for (std::size_t i = 0; i < body["additional_costs"].size(); ++i)
        in.costs.push_back(read_cost(body["additional_costs"][i], i, e));
    }
  }
  // A nested customer is read only when creating. Its field errors are copied under the
  // "new_customer." prefix, so they come back together with the order's own errors.
  if (creating && body.contains("new_customer") && !body["new_customer"].is_null()) {
    if (!body["new_customer"].is_object()) {
      e.add("new_customer", "invalid-type");
    } else {
      auto v = customers::validate_customer(body["new_customer"]);
      for (const auto& [field, codes] : v.errors.fields().items())
        for (const auto& code : codes) e.add("new_customer." + field, code.get<std::string>());
      in.new_customer = std::move(v.input);
    }
  }
  // All collected errors are thrown at once, so no part of the input is returned when any field
  // failed.
  e.throw_if_any();
  return in;
}

}  // namespace kelvane::orders
