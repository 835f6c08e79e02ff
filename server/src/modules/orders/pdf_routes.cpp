// The order sheet and the hand-over protocol as PDF documents, drawn from the stored
// order (notes as plain text: nothing in them is fetched or interpreted).
#include "core/document/document.hpp"
#include "order_routes.hpp"
#include "order_store.hpp"

namespace kelvane::orders {
namespace {

using http::Context;
using http::Response;

// Yields the value only when it is a JSON string; numbers, null and missing keys all print as an
// empty string, so every field this file shows is expected to arrive as text.
std::string str(const json& v) {
  return v.is_string() ? v.get<std::string>() : std::string();
}

std::string money(const json& v, const std::string& currency) {
  return str(v) + " " + currency;
}

// Codes with the "VAT_" prefix lose it and gain a percent sign, e.g. "VAT_23" prints as "23%"; any
// other code, such as an exemption marker, is printed unchanged.
std::string vat(const json& v) {
  const auto code = str(v);
  return code.rfind("VAT_", 0) == 0 ? code.substr(4) + "%" : code;
}

// Prefers the name of the linked customer object and falls back to the name copied onto the order,
// so the sheet still names someone after the customer link is cleared.
std::string customer_of(const json& o) {
  if (o["customer"].is_object()) return str(o["customer"]["name"]);
  return str(o["snapshot_customer_name"]);
}

void header(document::Pdf& pdf, const json& o, const std::string& title) {
  pdf.title(title + " " + str(o["order_number"]));
  pdf.text(str(o["title"]), 12, true);
  pdf.space(6);
  pdf.field("Klient", customer_of(o));
  pdf.field("Adres", str(o["snapshot_customer_address"]));
  // The e-mail is appended after two spaces only when present, so a missing e-mail leaves just the
  // phone with no trailing gap.
  pdf.field("Telefon / e-mail",
            str(o["snapshot_customer_phone"]) + (o["snapshot_customer_email"].is_string()
                                                     ? "  " + str(o["snapshot_customer_email"])
                                                     : ""));
  // Keeps the first ten characters, the date part of a timestamp of the form YYYY-MM-DD followed
  // by a time; a shorter string is printed whole.
  pdf.field("Data przyjęcia", str(o["created_at"]).substr(0, 10));
  pdf.field("Termin", str(o["deadline"]));
}

// Item rows are numbered from 1, while additional-cost rows get no number and a dash for quantity.
void items_table(document::Pdf& pdf, const json& o) {
  const auto currency = str(o["currency"]);
  std::vector<std::vector<std::string>> rows;
  int n = 0;
  for (const auto& it : o["items"])
    rows.push_back({std::to_string(++n), str(it["name"]),
                    str(it["quantity"]) + " " + str(it["unit"]), money(it["unit_price"], currency),
                    vat(it["vat_rate"]), money(it["line_total_net"], currency),
                    money(it["line_total_gross"], currency)});
  // A cost has no unit price or separate net total, so its amount fills both the "Cena netto" and
  // "Netto" columns.
  for (const auto& c : o["additional_costs"])
    rows.push_back({"", str(c["name"]), "—", money(c["amount"], currency), vat(c["vat_rate"]),
                    money(c["amount"], currency), money(c["total_gross"], currency)});
  pdf.table({{"Lp.", 28},
             {"Nazwa", 170},
             {"Ilość", 60, true},
             {"Cena netto", 70, true},
             {"VAT", 34, true},
             {"Netto", 74, true},
             {"Brutto", 75, true}},
            rows);
  pdf.field("Razem netto", money(o["net_total"], currency));
  pdf.field("VAT", money(o["vat_total"], currency));
  pdf.field("Razem brutto", money(o["final_total"], currency));
  pdf.field("Zapłacono", money(o["paid_amount"], currency));
  pdf.field("Pozostało do zapłaty", money(o["remaining_amount"], currency));
}

// Built for both documents: PDF type, attachment or inline disposition, and headers that keep the
// file out of shared caches and stop content sniffing.
Response pdf_response(const std::string& body, const std::string& name, bool inline_view) {
  Response res;
  res.content_type = "application/pdf";
  res.body = body;
  std::string safe;
  // Each byte that is not an ASCII letter, digit, '-' or '.' becomes '_', so quotes and slashes
  // never reach the quoted filename and a multibyte UTF-8 character turns into several
  // underscores.
  for (char c : name)
    safe += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' ? c : '_';
  res.set_header("Content-Disposition", std::string(inline_view ? "inline" : "attachment") +
                                            "; filename=\"" + safe + "\"");
  res.set_header("Cache-Control", "private, no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  return res;
}

Response order_sheet(Context& ctx) {
  // order_json answers 404 for an order of another company, so nothing is drawn for a foreign id.
  const auto o = order_json(ctx.db(), ctx.company_id(), ctx.id_param("orderId", "order-not-found"));
  document::Pdf pdf;
  header(pdf, o, "Zlecenie");
  pdf.field("Etap", o["current_stage"].is_object() ? str(o["current_stage"]["name"]) : "");
  pdf.field("Status", str(o["status_label"]));
  pdf.heading("Pozycje zlecenia");
  items_table(pdf, o);
  // Description and customer notes each get a heading only when their plain-text form is
  // non-empty; internal notes never appear on the sheet.
  for (const auto& [key, label] :
       {std::pair{"description", "Opis"}, {"customer_notes", "Uwagi dla klienta"}}) {
    const auto text = document::plain_text(str(o[key]));
    if (text.empty()) continue;
    pdf.heading(label);
    pdf.text(text);
  }
  const auto body = pdf.finish();
  // The PDF opens inline unless the query asks for disposition=attachment exactly; any other
  // value, or none, means inline.
  return pdf_response(body, "Zlecenie-" + str(o["order_number"]) + ".pdf",
                      ctx.req.query_param("disposition") != "attachment");
}

// Unlike the order sheet it shows no stage, status or notes; after the items it leaves blank space
// for hand-over remarks and two signature fields.
Response handover(Context& ctx) {
  const auto o = order_json(ctx.db(), ctx.company_id(), ctx.id_param("orderId", "order-not-found"));
  document::Pdf pdf;
  header(pdf, o, "Protokół odbioru");
  pdf.heading("Przekazane pozycje");
  items_table(pdf, o);
  pdf.space(10);
  pdf.text("Zamawiający potwierdza odbiór wykonanych prac zgodnie ze zleceniem. Uwagi do odbioru:",
           10);
  pdf.space(40);
  pdf.signatures("Przekazujący (wykonawca)", "Odbierający (zamawiający)");
  const auto body = pdf.finish();
  return pdf_response(body, "Protokol-odbioru-" + str(o["order_number"]) + ".pdf",
                      ctx.req.query_param("disposition") != "attachment");
}

}  // namespace

// Both documents only need the orders "view" permission, the same as reading the order as JSON.
void install_pdf_routes(App& app) {
  using http::guard::company;
  app.router.get("companies/orders/{orderId}/pdf", company("orders", "view"), order_sheet);
  app.router.get("companies/orders/{orderId}/handover-pdf", company("orders", "view"), handover);
}

}  // namespace kelvane::orders
