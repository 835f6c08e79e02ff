/*
 * Prints a PDF held in memory through a GTK print operation, either with a dialog or by exporting
 * to a file. A heap Job owns the Poppler document and the caller's callback. It is attached to the
 * operation as object data, so it is deleted when the operation is finalized. During the run,
 * request-page-setup gives each page paper of its own size with no margins, and draw-page renders
 * that Poppler page into GTK's cairo context. The result reaches the caller through Job::answer,
 * which delivers at most one answer. If none was given, the destructor answers with an error.
 */
#include "shell/gtk_print.hpp"

#include <poppler.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace kelvane::shell {
namespace {

// Because answered blocks every later call, an early "dialog" answer means the final outcome from
// on_done is dropped. Whichever of on_done or the switch after gtk_print_operation_run answers
// first wins.
struct Job {
  PopplerDocument* doc = nullptr;
  std::function<void(std::string, std::string)> done;
  bool answered = false;
  bool holds_operation = false;  // our reference, kept while the dialog is open

  void answer(std::string error, std::string outcome) {
    if (answered) return;
    answered = true;
    if (done) done(std::move(error), std::move(outcome));
  }
  // Answers before dropping the document, so the caller hears back even when the operation is
  // finalized without reporting a result.
  ~Job() {
    answer("the print job ended without an answer", {});
    if (doc) g_object_unref(doc);
  }
};

// A paper exactly the size of the page, no margins, never rotated.
GtkPageSetup* setup_for(PopplerDocument* doc, int index) {
  double w = 0, h = 0;
  PopplerPage* page = poppler_document_get_page(doc, index);
  if (page) {
    poppler_page_get_size(page, &w, &h);
    g_object_unref(page);
  }
  if (w <= 0 || h <= 0) {
    w = 595.0;  // A4 when the page has no size
    h = 842.0;
  }
  GtkPageSetup* setup = gtk_page_setup_new();
  // The name holds the size in hundredths of a point: the fallback 595 by 842 gives
  // "kelvane-59500x84200", so pages of different sizes get distinct paper names.
  std::string name = "kelvane-" + std::to_string(int(w * 100)) + "x" + std::to_string(int(h * 100));
  GtkPaperSize* paper =
      gtk_paper_size_new_custom(name.c_str(), name.c_str(), w, h, GTK_UNIT_POINTS);
  gtk_page_setup_set_paper_size(setup, paper);
  gtk_paper_size_free(paper);
  gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_top_margin(setup, 0, GTK_UNIT_POINTS);
  gtk_page_setup_set_bottom_margin(setup, 0, GTK_UNIT_POINTS);
  gtk_page_setup_set_left_margin(setup, 0, GTK_UNIT_POINTS);
  gtk_page_setup_set_right_margin(setup, 0, GTK_UNIT_POINTS);
  return setup;
}

void on_request_page_setup(GtkPrintOperation*, GtkPrintContext*, gint page, GtkPageSetup* setup,
                           gpointer data) {
  auto* job = static_cast<Job*>(data);
  GtkPageSetup* own = setup_for(job->doc, page);
  // GTK hands over its own setup for each page. Copying only the paper and forcing portrait with
  // zero margins keeps a mixed-size document printing every page at its own size.
  gtk_page_setup_set_paper_size(setup, gtk_page_setup_get_paper_size(own));
  gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
  for (auto set : {gtk_page_setup_set_top_margin, gtk_page_setup_set_bottom_margin,
                   gtk_page_setup_set_left_margin, gtk_page_setup_set_right_margin})
    set(setup, 0, GTK_UNIT_POINTS);
  g_object_unref(own);
}

void on_draw_page(GtkPrintOperation*, GtkPrintContext* ctx, gint index, gpointer data) {
  auto* job = static_cast<Job*>(data);
  PopplerPage* page = poppler_document_get_page(job->doc, index);
  if (!page) return;
  // Units are points from the paper's corner (full page): one PDF point is one
  // printed point, so the label comes out at its real size.
  cairo_t* cr = gtk_print_context_get_cairo_context(ctx);
  // Save and restore keep whatever Poppler changes in the cairo state from carrying over to the
  // next page.
  cairo_save(cr);
  poppler_page_render_for_printing(page, cr);
  cairo_restore(cr);
  g_object_unref(page);
}

void on_done(GtkPrintOperation* op, GtkPrintOperationResult result, gpointer data) {
  auto* job = static_cast<Job*>(data);
  if (result == GTK_PRINT_OPERATION_RESULT_ERROR) {
    GError* err = nullptr;
    gtk_print_operation_get_error(op, &err);
    job->answer(err ? err->message : "printing failed", {});
    if (err) g_error_free(err);
  } else {
    job->answer({}, result == GTK_PRINT_OPERATION_RESULT_CANCEL ? "cancelled" : "printed");
  }
  // Only the async path sets holds_operation. The unref is deferred to an idle callback instead of
  // running inside the operation's own done handler, and that last reference going away finalizes
  // the operation and deletes the Job.
  if (job->holds_operation) {
    job->holds_operation = false;
    g_idle_add(
        [](gpointer o) -> gboolean {
          g_object_unref(o);
          return G_SOURCE_REMOVE;
        },
        op);
  }
}

// Only an absolute directory is accepted. The process-wide counter names the files print-1.pdf,
// print-2.pdf and so on.
std::string export_path() {
  const char* dir = std::getenv("KELVANE_PRINT_EXPORT_DIR");
  if (!dir || *dir != '/') return {};
  static std::atomic<int> n{0};
  return std::string(dir) + "/print-" + std::to_string(++n) + ".pdf";
}

}  // namespace

void print_pdf_document(GtkWindow* parent, std::string pdf, std::string title,
                        std::function<void(std::string, std::string)> done) {
  auto* job = new Job;
  job->done = std::move(done);
  // Rendered from memory: the document never touches the disk.
  GBytes* bytes = g_bytes_new(pdf.data(), pdf.size());
  GError* err = nullptr;
  job->doc = poppler_document_new_from_bytes(bytes, nullptr, &err);
  g_bytes_unref(bytes);
  // The Job is not attached to an operation yet, so it is deleted here directly. Answering first
  // turns the destructor's fallback answer into a no-op.
  if (!job->doc || poppler_document_get_n_pages(job->doc) <= 0) {
    job->answer(err ? std::string("cannot read the document: ") + err->message
                    : "the document has no pages",
                {});
    if (err) g_error_free(err);
    delete job;
    return;
  }

  GtkPrintOperation* op = gtk_print_operation_new();
  // The job lives as long as the operation.
  g_object_set_data_full(G_OBJECT(op), "kelvane-job", job,
                         [](gpointer p) { delete static_cast<Job*>(p); });
  gtk_print_operation_set_job_name(op, title.c_str());
  gtk_print_operation_set_n_pages(op, poppler_document_get_n_pages(job->doc));
  gtk_print_operation_set_unit(op, GTK_UNIT_POINTS);
  // With a full page and point units, drawing starts at the paper corner, matching the zero
  // margins set in setup_for.
  gtk_print_operation_set_use_full_page(op, TRUE);
  GtkPageSetup* first = setup_for(job->doc, 0);
  gtk_print_operation_set_default_page_setup(op, first);
  g_object_unref(first);
  g_signal_connect(op, "request-page-setup", G_CALLBACK(on_request_page_setup), job);
  g_signal_connect(op, "draw-page", G_CALLBACK(on_draw_page), job);
  g_signal_connect(op, "done", G_CALLBACK(on_done), job);

  GtkPrintOperationAction action = GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG;
  if (std::string file = export_path(); !file.empty()) {
    action = GTK_PRINT_OPERATION_ACTION_EXPORT;
    gtk_print_operation_set_export_filename(op, file.c_str());
  } else {
    // The dialog must not block the window's loop (and the page with it).
    gtk_print_operation_set_allow_async(op, TRUE);
  }
  // Error, cancel and apply break out of the switch to the unref below, which drops the only
  // reference and deletes the Job. IN_PROGRESS returns early and keeps that reference until
  // on_done releases it.
  GtkPrintOperationResult r = gtk_print_operation_run(op, action, parent, &err);
  switch (r) {
    case GTK_PRINT_OPERATION_RESULT_ERROR:
      job->answer(err ? err->message : "printing failed", {});
      if (err) g_error_free(err);
      break;
    case GTK_PRINT_OPERATION_RESULT_IN_PROGRESS:
      job->answer({}, "dialog");
      job->holds_operation = true;  // released once the operation is done
      return;
    case GTK_PRINT_OPERATION_RESULT_CANCEL:
      job->answer({}, "cancelled");
      break;
    case GTK_PRINT_OPERATION_RESULT_APPLY:
      job->answer({}, "printed");
      break;
  }
  g_object_unref(op);
}

}  // namespace kelvane::shell
