#pragma once
// The quote version as an A4 PDF (Polish document texts), drawn from the stored
// version; rich text is printed as plain text and nothing in it is fetched.
#include <cstdint>
#include <string>

#include "core/app.hpp"

namespace kelvane::quotes {

// The company logo is printed when the version (or else the company) asks for it.
std::string render_quote_pdf(const App& app, db::Connection& conn, std::int64_t company_id,
                             std::int64_t version_id);
// "Wycena-OF-2026-0001.pdf", with "-v3" before ".pdf" for versions above 1.
std::string quote_pdf_name(db::Connection& conn, std::int64_t company_id, std::int64_t version_id);

}  // namespace kelvane::quotes
