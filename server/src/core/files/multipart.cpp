/*
 * Splits a multipart/form-data body held wholly in memory into parts. parse_multipart takes the
 * boundary from the content type through param, then walks from delimiter to delimiter, reading
 * each part's headers and keeping its data as a view into the body. Any framing it cannot follow
 * turns the whole result into nullopt, not a partial list.
 */
#include "core/files/multipart.hpp"

#include <algorithm>
#include <cctype>

namespace kelvane::files {

namespace {

// ASCII lower-casing byte by byte keeps the length, so param can search the lowered copy and still
// read the value at the same offsets in the original.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Value of `key=` in a header's parameters, quoted or not.
std::optional<std::string> param(std::string_view header, std::string_view key) {
  std::string h = lower(header);
  std::string k = std::string(key) + "=";
  std::size_t pos = 0;
  while ((pos = h.find(k, pos)) != std::string::npos) {
    // The key must start a parameter. In form-data; filename="a.txt"; name="doc", the hit inside
    // filename= follows 'e' and is skipped, so name gives doc.
    bool boundary_ok = pos == 0 || h[pos - 1] == ';' || h[pos - 1] == ' ' || h[pos - 1] == '\t';
    if (!boundary_ok) {
      pos += k.size();
      continue;
    }
    std::size_t start = pos + k.size();
    // A quoted value keeps its case and takes the character after each backslash literally. A
    // quote that never closes gives nullopt.
    if (start < header.size() && header[start] == '"') {
      std::string value;
      for (std::size_t i = start + 1; i < header.size(); ++i) {
        if (header[i] == '\\' && i + 1 < header.size()) {
          value.push_back(header[++i]);
        } else if (header[i] == '"') {
          return value;
        } else {
          value.push_back(header[i]);
        }
      }
      return std::nullopt;
    }
    // An unquoted value runs to the next semicolon or the end, with trailing whitespace dropped.
    auto end = header.find(';', start);
    std::string value(
        header.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
      value.pop_back();
    return value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<Part>> parse_multipart(std::string_view content_type,
                                                 std::string_view body) {
  // Bodies are refused when the boundary is missing, empty or over 200 characters.
  if (lower(content_type).rfind("multipart/form-data", 0) != 0) return std::nullopt;
  auto boundary = param(content_type, "boundary");
  if (!boundary || boundary->empty() || boundary->size() > 200) return std::nullopt;
  std::string delim = "--" + *boundary;
  std::vector<Part> parts;
  auto pos = body.find(delim);
  if (pos == std::string_view::npos) return std::nullopt;
  pos += delim.size();
  while (true) {
    // After a delimiter, -- ends the body and the parts so far are returned. Anything other than
    // CRLF is malformed.
    if (body.substr(pos, 2) == "--") return parts;  // closing delimiter
    if (body.substr(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    auto header_end = body.find("\r\n\r\n", pos);
    if (header_end == std::string_view::npos) return std::nullopt;
    Part part;
    std::string_view headers = body.substr(pos, header_end - pos);
    while (!headers.empty()) {
      auto eol = headers.find("\r\n");
      std::string_view line = headers.substr(0, eol);
      headers = eol == std::string_view::npos ? std::string_view{} : headers.substr(eol + 2);
      auto colon = line.find(':');
      // Lines without a colon are skipped. Only Content-Disposition and Content-Type are kept.
      if (colon == std::string_view::npos) continue;
      std::string name = lower(line.substr(0, colon));
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      if (name == "content-disposition") {
        part.name = param(value, "name").value_or("");
        part.filename = param(value, "filename");
      } else if (name == "content-type") {
        part.content_type = std::string(value);
      }
    }
    auto data_start = header_end + 4;
    // The CRLF before the next delimiter is excluded from the data. pos then lands right after
    // that delimiter.
    auto next = body.find("\r\n" + delim, data_start);
    if (next == std::string_view::npos) return std::nullopt;
    part.data = body.substr(data_start, next - data_start);
    parts.push_back(std::move(part));
    pos = next + 2 + delim.size();
  }
}

}  // namespace kelvane::files
