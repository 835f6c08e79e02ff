// Demo customers: private persons and companies with Polish names and addresses.
#include "customers.hpp"

namespace kelvane::customers {
namespace {

// Each pointer field may be null for an absent value; seed_demo turns them into optionals through
// opt.
struct DemoCustomer {
  int is_company;
  const char *first_name, *last_name, *name, *email, *phone, *address, *zip, *city, *vat_id,
      *regon_id, *notes;
};

// Rows with is_company 0 are private persons and rows with 1 are companies; notes are HTML text
// handed to insert_customer as written.
const DemoCustomer kDemo[] = {
    {0, "Jan", "Kowalski", nullptr, "jan.kowalski@example.pl", "601234567", "ul. Długa 12/4",
     "31-147", "Kraków", nullptr, nullptr,
     "<p>Nagrobek podwójny z granitu <strong>Impala</strong>, montaż wiosną.</p>"},
    {0, "Anna", "Nowak", nullptr, "anna.nowak@example.pl", "512098765", "ul. Kwiatowa 3", "60-101",
     "Poznań", nullptr, nullptr, nullptr},
    {0, "Krzysztof", "Wiśniewski", nullptr, nullptr, "698111222", "ul. Słoneczna 21", "80-180",
     "Gdańsk", nullptr, nullptr, nullptr},
    {0, "Małgorzata", "Wójcik", nullptr, "m.wojcik@example.pl", "507333444", "ul. Polna 8",
     "20-151", "Lublin", nullptr, nullptr, "<p>Parapety z konglomeratu, kolor biały.</p>"},
    {0, nullptr, "Zając", nullptr, nullptr, "600555666", nullptr, nullptr, "Łódź", nullptr, nullptr,
     nullptr},
    {0, "Grzegorz", "Łukaszewicz", nullptr, "g.lukaszewicz@example.pl", nullptr,
     "ul. Żeromskiego 5", "25-369", "Kielce", nullptr, nullptr, nullptr},
    {1, "Tomasz", "Lewandowski", "Budomax Lewandowski Sp. z o.o.", "biuro@budomax.example.pl",
     "222334455", "ul. Chorzowska 50", "40-121", "Katowice", "6341500008", "243100006",
     "<p>Generalny wykonawca, płatność 30 dni.</p>"},
    {1, "Ewa", "Kamińska", "Okna i Drzwi Kamińska", "kontakt@oknakaminska.example.pl", "815556677",
     "ul. Lipowa 14", "20-020", "Lublin", "7122900004", "431120006", nullptr},
    {1, nullptr, nullptr, "Granit Bałtyk S.A.", "zamowienia@granitbaltyk.example.pl", "583001122",
     "ul. Grunwaldzka 112", "80-244", "Gdańsk", "5832100016", "192330004", nullptr},
    {1, "Piotr", "Zieliński", "Metalex Zieliński Sp. z o.o.", "piotr@metalex.example.pl",
     "713009988", "ul. Legnicka 55", "54-203", "Wrocław", "8962100016", "932250008", nullptr},
    {1, "Agnieszka", "Szymańska", "Hotel Pod Wawelem Sp. z o.o.", "recepcja@podwawelem.example.pl",
     "124445566", "ul. Świętej Gertrudy 26", "31-048", "Kraków", nullptr, nullptr,
     "<p>Blaty łazienkowe w 40 pokojach.</p>"},
    {1, nullptr, nullptr, "Parafia św. Jakuba", nullptr, "566223344", "ul. Szeroka 5", "87-100",
     "Toruń", nullptr, nullptr, nullptr},
};

// Building a std::string from a null pointer is undefined behaviour, so null maps to nullopt
// instead.
std::optional<std::string> opt(const char* s) {
  return s ? std::optional<std::string>(s) : std::nullopt;
}

}  // namespace

// Each demo row goes through insert_customer for the seed's main company with the seed's owner as
// creator, inside the caller's transaction.
void seed_demo(App&, db::Connection& conn, const DemoSeed& seed) {
  for (const auto& d : kDemo) {
    CustomerInput in;
    in.is_company = d.is_company;
    in.first_name = opt(d.first_name);
    in.last_name = opt(d.last_name);
    in.name = opt(d.name);
    in.email = opt(d.email);
    // A phone code is set only for rows that have a phone, so no customer gets a code without a
    // number.
    in.phone_code = d.phone ? std::optional<std::string>("48") : std::nullopt;
    in.phone = opt(d.phone);
    in.address = opt(d.address);
    in.zip_code = opt(d.zip);
    in.city = opt(d.city);
    // country is set for every record, whether or not an address is given.
    in.country = "PL";
    in.vat_id = opt(d.vat_id);
    in.regon_id = opt(d.regon_id);
    // has_notes is true exactly for the rows that carry a note.
    in.has_notes = d.notes != nullptr;
    in.notes = opt(d.notes);
    insert_customer(conn, seed.company_id, in, seed.owner_id);
  }
  // A second company id of 0 means the seed has none; otherwise that company gets one private
  // customer, with unset fields left empty and is_company at its default 0.
  if (seed.second_company_id != 0) {
    CustomerInput in;
    in.first_name = "Barbara";
    in.last_name = "Kaczmarek";
    in.email = "barbara.kaczmarek@example.pl";
    in.city = "Szczecin";
    in.country = "PL";
    insert_customer(conn, seed.second_company_id, in, seed.owner_id);
  }
}

}  // namespace kelvane::customers
