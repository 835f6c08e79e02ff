// Small PDF documents laid out with pango and drawn with cairo: A4 pages, paragraphs of
// plain text (never markup), and tables that continue on the next page with their header.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::document {

struct Column {
  std::string title;
  double width;  // points
  bool right = false;
};

class Pdf {
 public:
  Pdf();
  ~Pdf();
  Pdf(const Pdf&) = delete;
  Pdf& operator=(const Pdf&) = delete;

  void title(const std::string& text);
  void heading(const std::string& text);
  void text(const std::string& text, double size = 10, bool bold = false);
  // "label: value" lines in two columns of text.
  void field(const std::string& label, const std::string& value);
  void table(const std::vector<Column>& columns, const std::vector<std::vector<std::string>>& rows);
  void space(double points);
  // Lines for signatures at the foot of the content.
  void signatures(const std::string& left, const std::string& right);
  // A letterhead: an optional logo (PNG or JPEG content; left out when it does not decode)
  // above the left lines, the right lines aligned right; the first line of each bold.
  void letterhead(std::string_view logo, const std::vector<std::string>& left,
                  const std::vector<std::string>& right);
  // Two blocks side by side, each a bold caption over its lines.
  void two_blocks(const std::string& left_caption, const std::vector<std::string>& left,
                  const std::string& right_caption, const std::vector<std::string>& right);
  // "label  value" lines aligned to the right edge (totals under a table).
  void total_line(const std::string& label, const std::string& value, bool bold = false);
  // A thin rule across the content.
  void rule();

  // The finished document.
  std::string finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The visible text of stored rich text: tags dropped, block ends as line breaks,
// the common entities decoded.
std::string plain_text(const std::string& html);

}  // namespace kelvane::document
