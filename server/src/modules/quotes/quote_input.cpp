// Reading the wizard's quotation body into a VersionInput, with the field codes the
// client translates.
#include <algorithm>

#include "core/http/validate.hpp"
#include "core/text/email.hpp"
#include "core/text/rich_text.hpp"
#include "modules/orders/money.hpp"
#include "modules/orders/order_input.hpp"
#include "quote_store.hpp"

namespace kelvane::quotes {
namespace {

using http::ApiError;
using http::FieldErrors;
namespace om = orders::money;

// Item count and bounds for the fixed-point values read below. Quantities are in thousandths, so
// the largest is 999 999 999.000 units. Prices are in ten-thousandths. The quote margin is in
// hundredths of a percent, so the quote may go far above the 100 % cap that items get.
constexpr std::size_t kMaxItems = 500;
constexpr std::int64_t kMaxQuantity = 999'999'999'000;  // thousandths
constexpr std::int64_t kMaxPrice = 999'999'999'999;     // 99 999 999.9999 in 1/10000
constexpr std::int64_t kMaxQuoteMargin = 99'999'999;    // 999 999.99 %

// "companies/quotes/<id>/files/<id>": a file this server keeps (read with the session, so
// another company's id answers 404). Any other address, remote ones above all, is dropped.
bool is_own_file_path(const std::string& url) {
  // Example: "companies/quotes/12/files/34" leaves rest "12/files/34", split at index 2 into "12"
  // and "34", both digits, so true. "companies/quotes/12/files/" fails on the empty tail, and
  // "…/files/3/x" fails on the slash. The 80-character cap and the 18-digit limit keep each id
  // inside int64.
  static const std::string prefix = "companies/quotes/";
  if (url.size() > 80 || url.rfind(prefix, 0) != 0) return false;
  const auto rest = url.substr(prefix.size());
  const auto slash = rest.find("/files/");
  auto digits = [](const std::string& s) {
    return !s.empty() && s.size() <= 18 && s.find_first_not_of("0123456789") == std::string::npos;
  };
  return slash != std::string::npos && digits(rest.substr(0, slash)) &&
         digits(rest.substr(slash + 7));
}

// A key holding JSON null counts as absent, so clients may send null to mean "not given".
bool present(const json& body, const char* key) {
  return body.contains(key) && !body[key].is_null();
}

// A text field: absent/null/blank → nullopt; not a string → "<prefix>-must-be-a-string".
std::optional<std::string> text_field(const json& obj, const char* key, const std::string& code,
                                      const std::string& field, std::size_t max,
                                      const std::string& too_long, FieldErrors& e) {
  // A value that is too long is still returned with its error recorded. The caller keeps going,
  // and the error only surfaces when read_version throws at the end.
  if (!present(obj, key)) return std::nullopt;
  if (!obj[key].is_string()) {
    e.add(field, code + "-must-be-a-string");
    return std::nullopt;
  }
  auto v = http::trim(obj[key].get<std::string>());
  if (v.empty()) return std::nullopt;
  if (http::utf8_length(v) > max) e.add(field, too_long);
  return v;
}

// Errors here are filed under the JSON key itself. A value with a time part keeps only its first
// ten characters before orders::is_valid_date checks it.
std::optional<std::string> date_field(const json& body, const char* key, const std::string& code,
                                      FieldErrors& e) {
  if (!present(body, key)) return std::nullopt;
  if (!body[key].is_string()) {
    e.add(key, code);
    return std::nullopt;
  }
  auto v = http::trim(body[key].get<std::string>());
  if (v.empty()) return std::nullopt;
  v = v.substr(0, 10);
  if (!orders::is_valid_date(v)) {
    e.add(key, code);
    return std::nullopt;
  }
  return v;
}

// Only JSON integers above zero pass. A digit string such as "5", zero or a negative gives
// "invalid-type".
std::optional<std::int64_t> id_field(const json& body, const char* key, FieldErrors& e) {
  if (!present(body, key)) return std::nullopt;
  if (body[key].is_number_integer() && body[key].get<std::int64_t>() > 0)
    return body[key].get<std::int64_t>();
  e.add(key, "invalid-type");
  return std::nullopt;
}

// Percent of an item or the quote in hundredths; `code` is the prefix for errors.
std::optional<std::int64_t> percent_field(const json& obj, const char* key,
                                          const std::string& field, std::int64_t max,
                                          const std::string& negative, const std::string& too_big,
                                          FieldErrors& e) {
  // An empty string is treated like an absent value. A value om::parse_fixed cannot read is
  // reported with the negative-value code. A value out of range is still returned with its error.
  if (!present(obj, key) || obj[key] == "") return std::nullopt;
  auto v = om::parse_fixed(obj[key], 2);
  if (!v) {
    e.add(field, negative);
    return std::nullopt;
  }
  if (*v < 0)
    e.add(field, negative);
  else if (*v > max)
    e.add(field, too_big);
  return v;
}

// If customer_id is given, only that id is taken and the function returns early. No snapshot or
// new customer is built in that case. Otherwise the customer is read from its fields.
void read_customer(const json& body, VersionInput& in, FieldErrors& e) {
  if (!present(body, "customer")) {
    e.add("customer", "customer-identifier-is-required");
    return;
  }
  const auto& c = body["customer"];
  if (!c.is_object()) {
    e.add("customer", "customer-identifier-is-required");
    return;
  }
  if (present(c, "customer_id")) {
    if (!c["customer_id"].is_number_integer() || c["customer_id"].get<std::int64_t>() <= 0)
      e.add("customer.customer_id", "customer-does-not-exist");
    else
      in.customer_id = c["customer_id"].get<std::int64_t>();
    return;
  }
  // Member pointers let one table drive both reading and the snapshot. For "zip_code" the codes
  // become "customer-zip-code…", and the error field becomes "customer.zip_code".
  customers::CustomerInput cust;
  struct Spec {
    const char* key;
    std::size_t max;
    std::optional<std::string> customers::CustomerInput::*member;
  };
  const Spec specs[] = {{"name", 255, &customers::CustomerInput::name},
                        {"first_name", 255, &customers::CustomerInput::first_name},
                        {"last_name", 255, &customers::CustomerInput::last_name},
                        {"address", 255, &customers::CustomerInput::address},
                        {"city", 255, &customers::CustomerInput::city},
                        {"zip_code", 20, &customers::CustomerInput::zip_code},
                        {"country", 2, &customers::CustomerInput::country},
                        {"vat_id", 50, &customers::CustomerInput::vat_id},
                        {"regon_id", 50, &customers::CustomerInput::regon_id},
                        {"phone", 20, &customers::CustomerInput::phone},
                        {"phone_code", 3, &customers::CustomerInput::phone_code},
                        {"email", 255, &customers::CustomerInput::email}};
  for (const auto& s : specs) {
    std::string dashed = s.key;
    std::replace(dashed.begin(), dashed.end(), '_', '-');
    const std::string field = std::string("customer.") + s.key;
    cust.*s.member = text_field(c, s.key, "customer-" + dashed, field, s.max,
                                "customer-" + dashed + "-exceeds-maximum-length", e);
  }
  // The code is only checked for type and length here, and its result is discarded. The snapshot
  // below takes the raw string as sent, or "PL" when none is given.
  text_field(c, "vat_country_code", "customer-vat-country-code", "customer.vat_country_code", 2,
             "customer-vat-country-code-exceeds-maximum-length", e);
  if (cust.email) {
    if (!text::is_valid_email(*cust.email))
      e.add("customer.email", "customer-email-must-be-valid");
    else
      cust.email = text::normalize_email(*cust.email);
  }
  // Booleans and integers are both accepted, and any non-zero integer means a company.
  if (present(c, "is_company")) {
    if (!c["is_company"].is_boolean() && !c["is_company"].is_number_integer())
      e.add("customer.is_company", "customer-is-company-must-be-boolean");
    else
      cust.is_company = c["is_company"].is_boolean() ? c["is_company"].get<bool>()
                                                     : c["is_company"].get<std::int64_t>() != 0;
  }
  // A last name alone identifies a person as well as a first name does.
  if (!cust.email && !cust.name && !cust.first_name && !cust.last_name)
    e.add("customer", "customer-identifier-is-required");
  // The snapshot lists every spec key, with null for fields that were not given, so the PDF and
  // the screens can read any key without checking for it.
  json snap = json::object();
  for (const auto& s : specs) {
    const auto& v = cust.*s.member;
    snap[s.key] = v ? json(*v) : json(nullptr);
  }
  snap["is_company"] = cust.is_company == 1;
  snap["vat_country_code"] = c.contains("vat_country_code") && c["vat_country_code"].is_string()
                                 ? c["vat_country_code"]
                                 : json("PL");
  in.customer_snapshot = snap;
  in.new_customer = cust;
}

// When items is absent, the version has no items. More than 500 items gives one error and none of
// them are read.
void read_items(const json& body, VersionInput& in, FieldErrors& e) {
  if (!present(body, "items")) return;
  if (!body["items"].is_array()) {
    e.add("items", "invalid-type");
    return;
  }
  const auto& items = body["items"];
  if (items.size() > kMaxItems) {
    e.add("items", "quote-items-exceed-maximum-count");
    return;
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& it = items[i];
    // Error fields carry the item index, e.g. "items.3.price", so the client can mark the right
    // row.
    const auto p = "items." + std::to_string(i) + ".";
    ItemInput item;
    if (!it.is_object()) {
      e.add(p + "name", "quote-item-name-is-required");
      continue;
    }
    if (!present(it, "name") || !it["name"].is_string() ||
        http::trim(it["name"].get<std::string>()).empty()) {
      e.add(p + "name", "quote-item-name-is-required");
    } else {
      item.name = http::trim(it["name"].get<std::string>());
      if (http::utf8_length(item.name) > 255)
        e.add(p + "name", "quote-item-name-exceeds-maximum-length");
    }
    // The unit is optional. It is trimmed and cut to its first 20 bytes, and it is never rejected.
    if (present(it, "unit") && it["unit"].is_string()) {
      auto u = http::trim(it["unit"].get<std::string>());
      if (!u.empty()) item.unit = u.substr(0, 20);
    }
    if (!present(it, "quantity")) {
      // A missing quantity means one unit, since 1000 is one in thousandths.
      item.quantity_milli = 1000;
    } else if (auto q = om::parse_fixed(it["quantity"], 3); !q || *q < 0) {
      e.add(p + "quantity", "quote-item-quantity-must-be-non-negative");
    } else if (*q > kMaxQuantity) {
      e.add(p + "quantity", "quote-item-quantity-exceeds-maximum");
    } else {
      item.quantity_milli = *q;
    }
    if (present(it, "price")) {
      if (auto pr = om::parse_fixed(it["price"], 4); !pr || *pr < 0)
        e.add(p + "price", "quote-item-price-must-be-non-negative");
      else if (*pr > kMaxPrice)
        e.add(p + "price", "quote-item-price-exceeds-maximum");
      else
        item.price_e4 = *pr;
    }
    if (present(it, "vat_rate")) {
      if (!it["vat_rate"].is_string() || !om::vat_percent(it["vat_rate"].get<std::string>()))
        e.add(p + "vat_rate", "quote-item-vat-rate-is-invalid");
      else
        item.vat_rate = it["vat_rate"].get<std::string>();
    }
    // Discount and margin are each capped at 10 000 hundredths, which is 100 %.
    item.discount_bp = percent_field(it, "discount_percent", p + "discount_percent", 10'000,
                                     "quote-item-discount-must-be-non-negative",
                                     "quote-item-discount-must-not-exceed-100", e);
    item.margin_bp = percent_field(it, "margin_percent", p + "margin_percent", 10'000,
                                   "quote-item-margin-must-be-non-negative",
                                   "quote-item-margin-must-not-exceed-100", e);
    in.items.push_back(std::move(item));
  }
}

}  // namespace

// Every reader adds to the same FieldErrors. throw_if_any at the end reports all bad fields in one
// response, and no partial VersionInput is ever returned.
VersionInput read_version(const json& body) {
  VersionInput in;
  FieldErrors e;
  in.quote_id = id_field(body, "quote_id", e);
  in.quote_version_id = id_field(body, "quote_version_id", e);
  read_customer(body, in, e);
  in.title = text_field(body, "title", "quote-title", "title", 255,
                        "quote-title-exceeds-maximum-length", e)
                 .value_or("");
  auto rich = [&](const char* key, const std::string& code, std::size_t max,
                  const std::string& too_long) -> std::optional<std::string> {
    // Text is first read with a loose limit of one million characters. The real limit is checked
    // only after sanitizing, so markup that the sanitizer strips does not count toward it. Text
    // that is empty after sanitizing becomes absent.
    auto v = text_field(body, key, code, key, 1'000'000, too_long, e);
    if (!v) return v;
    auto clean = text::sanitize_rich_text(*v);
    if (http::utf8_length(clean) > max) e.add(key, too_long);
    return clean.empty() ? std::nullopt : std::optional(clean);
  };
  in.description =
      rich("description", "quote-description", 50'000, "quote-description-exceeds-maximum-length");
  in.additional_notes = rich("additional_notes", "quote-additional-notes", 25'000,
                             "quote-additional-notes-exceed-maximum-length");
  in.law_notes =
      rich("law_notes", "quote-law-notes", 25'000, "quote-law-notes-exceed-maximum-length");
  in.validity_date =
      date_field(body, "validity_date", "quote-validity-date-must-be-a-valid-date", e);
  in.creation_date =
      date_field(body, "creation_date", "quote-creation-date-must-be-a-valid-date", e);
  in.due_date = date_field(body, "due_date", "quote-due-date-must-be-a-valid-date", e);
  // The two dates are compared as strings, after both have passed date_field.
  if (in.due_date && in.creation_date && *in.due_date < *in.creation_date)
    e.add("due_date", "quote-due-date-must-be-after-creation-date");
  if (present(body, "currency")) {
    if (!body["currency"].is_string()) {
      e.add("currency", "quote-currency-must-be-a-string");
    } else {
      auto c = http::trim(body["currency"].get<std::string>());
      // The code must be exactly three letters. Surrounding spaces are trimmed and the letters are
      // uppercased, so " eur " is stored as "EUR".
      bool ok = c.size() == 3 && std::all_of(c.begin(), c.end(), [](char ch) {
                  return std::isalpha(static_cast<unsigned char>(ch));
                });
      if (!ok)
        e.add("currency", "quote-currency-must-be-3-characters");
      else {
        std::transform(c.begin(), c.end(), c.begin(), ::toupper);
        in.currency = c;
      }
    }
  }
  in.payment_method = text_field(body, "payment_method", "quote-payment-method", "payment_method",
                                 255, "quote-payment-method-exceeds-maximum-length", e);
  if (present(body, "show_logo")) {
    if (body["show_logo"].is_boolean())
      in.show_logo = body["show_logo"].get<bool>();
    else
      e.add("show_logo", "invalid-type");
  }
  // Entries that are not own file paths are dropped without any error. Kept entries are stored as
  // {"url": …} objects, whether they were sent as a string or as an object.
  if (present(body, "images")) {
    if (!body["images"].is_array()) {
      e.add("images", "invalid-type");
    } else {
      // Only links to our own stored files are kept; nothing remote is ever fetched.
      for (const auto& img : body["images"]) {
        const auto url = img.is_string() ? img.get<std::string>()
                         : img.is_object() && img.contains("url") && img["url"].is_string()
                             ? img["url"].get<std::string>()
                             : std::string();
        if (is_own_file_path(url)) in.images.push_back({{"url", url}});
      }
    }
  }
  in.margin_bp =
      percent_field(body, "margin_percent", "margin_percent", kMaxQuoteMargin,
                    "quote-margin-must-be-non-negative", "quote-margin-exceeds-maximum", e);
  // The budget is read in hundredths and capped at 9 999 999 999.00. It is stored as text through
  // om::format_fixed with two decimals. An empty string counts as not given.
  if (present(body, "client_budget") && body["client_budget"] != "") {
    auto b = om::parse_fixed(body["client_budget"], 2);
    if (!b)
      e.add("client_budget", "client-budget-must-be-a-number");
    else if (*b < 0)
      e.add("client_budget", "client-budget-must-be-at-least-0");
    else if (*b > 999'999'999'900)
      e.add("client_budget", "client-budget-must-not-be-greater-than-9999999999");
    else
      in.client_budget = om::format_fixed(*b, 2);
  }
  // The budget currency is checked only for a length of three. Unlike currency, it is neither
  // uppercased nor checked for letters.
  if (present(body, "client_budget_currency")) {
    const auto& c = body["client_budget_currency"];
    if (!c.is_string() || c.get<std::string>().size() != 3)
      e.add("client_budget_currency", "client-budget-currency-must-be-3-characters");
    else
      in.client_budget_currency = c.get<std::string>();
  }
  in.work_request_id = id_field(body, "work_request_id", e);
  in.work_request_offer_id = id_field(body, "work_request_offer_id", e);
  read_items(body, in, e);
  e.throw_if_any();
  return in;
}

}  // namespace kelvane::quotes
