// Printing a PDF document through GTK's print operation, each page at the
// document's own page size, unscaled (label printers need actual size).
#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace kelvane::shell {

// `done` runs once on the main thread: an empty error and the outcome
// ("dialog" while the print dialog is open, "printed", "cancelled"), or the
// reason it failed. Setting KELVANE_PRINT_EXPORT_DIR (automated tests) writes
// the job to a PDF file in that folder instead of showing the dialog.
void print_pdf_document(GtkWindow* parent, std::string pdf, std::string title,
                        std::function<void(std::string error, std::string outcome)> done);

}  // namespace kelvane::shell
