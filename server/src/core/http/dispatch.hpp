// The request pipeline below the transport: CORS, /api routing with sign-in,
// company scope and permission checks, errors as JSON, and the web client.
#pragma once

#include "core/app.hpp"
#include "core/http/message.hpp"

namespace kelvane::http {

Response dispatch(App& app, const Request& req);

// Largest request body accepted for this method and path (uploads get more).
std::size_t body_limit_for(const App& app, std::string_view method, std::string_view target);

// Static file answers (also used by handlers that hand out stored files).
Response file_response(const std::string& path, bool attachment, const std::string& download_name);
std::string mime_type_for(const std::string& extension);

}  // namespace kelvane::http
