/*
 * Renders one quote version as a Polish-language PDF document and serves it over HTTP.
 * render_quote_pdf loads the version and its quote as JSON, then fills a document::Pdf in page
 * order: letterhead, title and description, the two parties, the dates and payment, the item
 * table, the totals and the amount in words, the terms and notes, and signatures. finish() returns
 * the bytes. The helper functions turn JSON numbers and codes into Polish text. pdf_route renders
 * the bytes, and quote_pdf_name loads the version again to build the download's file name.
 */
#include "quote_pdf.hpp"

#include "core/document/document.hpp"
#include "core/money/decimal.hpp"
#include "core/http/context.hpp"
#include "core/http/validate.hpp"
#include "modules/orders/money.hpp"
#include "modules/settings/settings.hpp"
#include "quote_store.hpp"
#include "quotes.hpp"

namespace kelvane::quotes {
namespace {

using http::Context;
using http::Response;

// Numbers are written as their JSON text. Null, booleans, arrays and objects all become an empty
// string, and callers treat that as "nothing to print".
std::string str(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return v.dump();
  return "";
}

// 1234567.5 → "1 234 567,50" (Polish grouping with a no-break space).
std::string pl_amount(const json& v) {
  // A value that is missing or cannot be read prints as "0,00". The sign is removed before
  // grouping so that it is not counted as a digit. For "1234567", a space goes in where the number
  // of digits left is a multiple of three, at i=1 and i=4.
  const auto d = money::Decimal::from_json(v).value_or(money::Decimal());
  auto text = d.to_fixed(2);
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.erase(0, 1);
  auto dot = text.find('.');
  std::string whole = text.substr(0, dot), out;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out += "\u00a0";
    out += whole[i];
  }
  return (negative ? "-" : "") + out + "," + text.substr(dot + 1);
}

std::string money_text(const json& v, const std::string& currency) {
  return pl_amount(v) + " " + currency;
}

std::string quantity_text(const json& v) {
  // The quantity is rounded to three decimals and gets a decimal comma. The same helper also
  // prints discount percentages.
  auto text = money::Decimal::from_json(v).value_or(money::Decimal()).round(3).to_string();
  for (auto& c : text)
    if (c == '.') c = ',';
  return text;
}

std::string vat_text(const std::string& code) {
  auto pct = orders::money::vat_percent(code);
  return pct ? std::to_string(*pct) + "%" : "—";  // 0% is a rate, not an exemption
}

// Any slug not listed, including an empty one, prints as bank transfer.
const char* payment_text(const std::string& slug) {
  if (slug == "cash") return "Gotówka";
  if (slug == "card") return "Karta";
  if (slug == "blik") return "BLIK";
  if (slug == "cash-on-delivery") return "Za pobraniem";
  if (slug == "online") return "Płatność online";
  return "Przelew bankowy";
}

std::vector<std::string> lines_of(const std::string& html) {
  std::vector<std::string> out;
  const auto text = document::plain_text(html);
  std::size_t start = 0;
  // The condition uses <= so that the text after the last newline is still read. Empty lines are
  // dropped, and start moving past the end ends the loop.
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    auto line = http::trim(text.substr(start, end - start));
    if (!line.empty()) out.push_back(line);
    start = end + 1;
  }
  return out;
}

// A company with a name shows that name. Otherwise the first and last names are joined, then the
// plain name is tried, and "—" is the last resort.
std::string customer_name(const json& c) {
  if (c.value("is_company", false) && !str(c.value("name", json())).empty()) return str(c["name"]);
  auto full = str(c.value("first_name", json()));
  const auto last = str(c.value("last_name", json()));
  if (!last.empty()) full += (full.empty() ? "" : " ") + last;
  if (!full.empty()) return full;
  const auto name = str(c.value("name", json()));
  return name.empty() ? "—" : name;
}

Response pdf_route(Context& ctx) {
  const auto vid = ctx.id_param("versionId", "quote-version-not-found");
  auto& conn = ctx.db();
  const auto body = render_quote_pdf(ctx.app, conn, ctx.company_id(), vid);
  Response res;
  res.content_type = "application/pdf";
  res.body = body;
  // Any disposition other than "attachment", including none at all, opens the PDF in the browser.
  const bool inline_view = ctx.req.query_param("disposition") != "attachment";
  res.set_header("Content-Disposition", std::string(inline_view ? "inline" : "attachment") +
                                            "; filename=\"" +
                                            quote_pdf_name(conn, ctx.company_id(), vid) + "\"");
  res.set_header("Cache-Control", "private, no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  return res;
}

}  // namespace

std::string quote_pdf_name(db::Connection& conn, std::int64_t company_id, std::int64_t version_id) {
  const auto v = version_json(conn, company_id, version_id);
  std::string number = str(v["reference_number"]);
  // A version without a reference number is named after its quote id.
  if (number.empty()) number = std::to_string(v["quote_id"].get<std::int64_t>());
  std::string safe;
  // Every character except letters, digits and '-' becomes '_', so the name is safe inside the
  // quoted Content-Disposition value. Example: "Q/12" in version 3 gives "Wycena-Q_12-v3.pdf", and
  // version 1 gets no suffix.
  for (char c : number) safe += std::isalnum(static_cast<unsigned char>(c)) || c == '-' ? c : '_';
  const auto version = v["version"].get<std::int64_t>();
  return "Wycena-" + safe + (version > 1 ? "-v" + std::to_string(version) : "") + ".pdf";
}

std::string render_quote_pdf(const App& app, db::Connection& conn, std::int64_t company_id,
                             std::int64_t version_id) {
  const auto v = version_json(conn, company_id, version_id);
  const auto q = quote_json(conn, company_id, v["quote_id"].get<std::int64_t>());
  const auto& co = q["document_company"];
  const auto currency = str(v["currency"]);
  document::Pdf pdf;
  std::vector<std::string> left = {str(co["name"]), str(co["address"])};
  std::string ids;
  if (!str(co["vat_id"]).empty()) ids = "NIP " + str(co["vat_id"]);
  left.push_back(ids);
  left.push_back(str(v["contact_email"]));
  std::string place = str(co["city"]);
  const auto created = str(v["creation_date"]);
  std::string place_date = place;
  if (!created.empty()) place_date += (place_date.empty() ? "" : ", ") + created;
  std::string logo;
  const auto& doc_logo = q["document_logo"];
  if (doc_logo.is_object()) {
    // The version's own boolean setting wins. When it is null, the company's default applies.
    const bool show = v["show_logo"].is_boolean() ? v["show_logo"].get<bool>()
                                                  : doc_logo["show_by_default"].get<bool>();
    if (show) logo = settings::document_logo_bytes(app, conn, company_id);
  }
  pdf.letterhead(logo, left,
                 {"Wycena", str(v["reference_number"]),
                  "wersja " + std::to_string(v["version"].get<std::int64_t>()) +
                      (place_date.empty() ? "" : " · " + place_date)});
  pdf.text(str(v["title"]).empty() ? "Wycena bez tytułu" : str(v["title"]), 14, true);
  for (const auto& line : lines_of(str(v["description"]))) pdf.text(line, 9.5);
  pdf.space(6);
  const auto& c = v["snapshot_customer"];
  std::vector<std::string> cust = {customer_name(c), str(c.value("address", json()))};
  std::string city = str(c.value("zip_code", json()));
  if (!str(c.value("city", json())).empty()) city += (city.empty() ? "" : " ") + str(c["city"]);
  cust.push_back(city);
  if (!str(c.value("vat_id", json())).empty()) cust.push_back("NIP " + str(c["vat_id"]));
  cust.push_back(str(c.value("email", json())));
  if (!str(c.value("phone", json())).empty()) {
    auto code = str(c.value("phone_code", json()));
    if (!code.empty() && code[0] == '+') code.erase(0, 1);
    cust.push_back((code.empty() ? "" : "+" + code + " ") + str(c["phone"]));
  }
  // Blank parts are removed so that the party blocks have no empty lines.
  std::erase_if(cust, [](const std::string& s) { return s.empty(); });
  std::vector<std::string> contractor = {str(co["name"]), str(co["address"])};
  if (!ids.empty()) contractor.push_back(ids);
  std::erase_if(contractor, [](const std::string& s) { return s.empty(); });
  pdf.two_blocks("Wykonawca", contractor, "Klient", cust);
  auto date_or_dash = [&](const char* key) {
    const auto d = str(v[key]);
    return d.empty() ? std::string("—") : d;
  };
  pdf.field("Data wystawienia", date_or_dash("creation_date"));
  pdf.field("Ważna do", date_or_dash("validity_date"));
  pdf.field("Termin realizacji", date_or_dash("due_date"));
  pdf.field("Płatność", payment_text(str(v["payment_method"])));
  pdf.heading("Zakres wyceny");
  std::vector<std::vector<std::string>> rows;
  int n = 0;
  // Rows are numbered from 1. A missing unit prints as "szt.", and a non-zero discount appears on
  // a second line under the unit price.
  for (const auto& it : v["items"]) {
    const auto unit = str(it["unit"]);
    // Amounts without the currency: it stands in the column headers, so figures stay on one line.
    rows.push_back({std::to_string(++n) + ".", str(it["name"]),
                    quantity_text(it["quantity"]) + " " + (unit.empty() ? "szt." : unit),
                    pl_amount(it["unit_price"]) +
                        (it["discount_percent"].is_number() && it["discount_percent"] != 0
                             ? "\n−" + quantity_text(it["discount_percent"]) + "%"
                             : ""),
                    vat_text(str(it["vat_rate"])), pl_amount(it["line_net"]),
                    pl_amount(it["line_gross"])});
  }
  if (rows.empty()) {
    pdf.text("Brak pozycji", 10);
  } else {
    pdf.table({{"Lp.", 30},
               {"Nazwa", 156},
               {"Ilość", 52, true},
               {"Cena netto " + currency, 88, true},
               {"VAT", 34, true},
               {"Netto " + currency, 75, true},
               {"Brutto " + currency, 76, true}},
              rows);
  }
  // The net total comes first, then one line per VAT entry from vat_lines, then the gross total in
  // bold.
  pdf.total_line("Razem netto", money_text(v["totals"]["net"], currency));
  for (const auto& line : v["vat_lines"])
    pdf.total_line(str(line["label"]), money_text(line["amount"], currency));
  pdf.total_line("Do zapłaty", money_text(v["totals"]["gross"], currency), true);
  pdf.text("słownie: " + str(v["amount_in_words"]), 9);
  // Terms come before notes. A section whose plain text has no lines is left out entirely, heading
  // included.
  for (const auto& [key, caption] :
       {std::pair{"law_notes", "Warunki"}, {"additional_notes", "Uwagi"}}) {
    const auto lines = lines_of(str(v[key]));
    if (lines.empty()) continue;
    pdf.heading(caption);
    for (const auto& line : lines) pdf.text(line, 9);
  }
  pdf.signatures("Wykonawca", "Klient");
  pdf.text("Wycena " + str(v["reference_number"]) + " · wersja " +
               std::to_string(v["version"].get<std::int64_t>()),
           7.5);
  return pdf.finish();
}

void install_pdf_routes(App& app) {
  using http::guard::company;
  app.router.get("companies/quotes/versions/{versionId}/pdf", company("quotes", "view"), pdf_route);
}

}  // namespace kelvane::quotes
