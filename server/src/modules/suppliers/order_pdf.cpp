/*
 * Renders an order, in the JSON form the routes return, into PDF bytes. The document has a title
 * with the order number; header fields for buyer, supplier, creation date and, when set, expected
 * delivery; a numbered table of lines; the estimated total; and any notes. Lines whose substitute
 * was rejected are left out. Every value goes through str(), so null or non-scalar fields print
 * blank instead of stopping the document.
 */
#include "order_pdf.hpp"

#include "core/document/document.hpp"

namespace kelvane::suppliers {
namespace {

std::string str(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return v.dump();
  return "";
}

}  // namespace

std::string order_pdf(const json& o, const std::string& company_name) {
  document::Pdf pdf;
  pdf.title("Zamówienie " + str(o["order_number"]));
  pdf.field("Zamawiający", company_name);
  pdf.field("Dostawca", str(o["supplier"]["name"]));
  pdf.field("Data", str(o["created_at"]).substr(0, 10));
  if (o["expected_delivery_at"].is_string())
    pdf.field("Oczekiwana dostawa", str(o["expected_delivery_at"]));
  pdf.heading("Pozycje");
  std::vector<std::vector<std::string>> rows;
  int n = 0;
  for (const auto& it : o["items"]) {
    // n counts only printed rows, so when the second line was rejected, the third prints as number
    // 2.
    if (it["substitute_status"] == "rejected") continue;
    rows.push_back({std::to_string(++n), str(it["item_name"]), str(it["supplier_sku"]),
                    str(it["quantity_ordered"]),
                    it["unit_cost"].is_null() ? "—" : str(it["unit_cost"]) + " PLN",
                    it["total_cost"].is_null() ? "—" : str(it["total_cost"]) + " PLN"});
  }
  pdf.table({{"Lp.", 28},
             {"Nazwa", 190},
             {"Kod dostawcy", 90},
             {"Ilość", 55, true},
             {"Cena jedn.", 70, true},
             {"Wartość", 78, true}},
            rows);
  pdf.field("Wartość szacunkowa", str(o["total_estimated_cost"]) + " PLN");
  if (o["notes"].is_string()) {
    pdf.heading("Uwagi");
    pdf.text(str(o["notes"]));
  }
  return pdf.finish();
}

}  // namespace kelvane::suppliers
