/*
 * Handles the print command by decoding the PDF from the checked arguments and passing bytes and
 * title to the platform's asynchronous print function. Its callback resolves the reply with
 * {"outcome": ...} or rejects it with the platform's error text.
 */
#include <nlohmann/json.hpp>

#include "bridge/print_request.hpp"
#include "plugins/plugins.hpp"

namespace kelvane::plugins {
namespace {
using bridge::Command;

// Prints PDF documents the page hands over (labels at their real size).
class Printer final : public Plugin {
 public:
  const char* name() const override { return "printer"; }
  bool handles(Command c) const override { return c == Command::PrinterPrintPdf; }
  void call(const bridge::Allowed& c, std::shared_ptr<shell::Reply> reply) override {
    // The args are the {data, title} object authorize rebuilt, so parsing again decodes the Base64
    // a second time and yields the same title.
    auto req = bridge::parse_print_request(c.args);
    if (auto* why = std::get_if<std::string>(&req)) return reply->reject("cannot print: " + *why);
    auto& doc = std::get<bridge::PrintRequest>(req);
    services_.platform->print_pdf(std::move(doc.pdf), std::move(doc.title),
                                  [reply](std::string error, std::string outcome) {
                                    if (!error.empty()) return reply->reject(error);
                                    reply->resolve(nlohmann::json{{"outcome", outcome}}.dump());
                                  });
  }
};
}  // namespace

std::unique_ptr<Plugin> make_printer() {
  return std::make_unique<Printer>();
}

}  // namespace kelvane::plugins
