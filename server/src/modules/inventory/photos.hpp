#pragma once
// Photos of inventory items: attached from the user's temporary uploads, kept in
// their order (the first is the cover) under generated names outside the web root.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app.hpp"
#include "core/http/context.hpp"

namespace kelvane::inventory {

inline constexpr std::size_t kMaxPhotos = 20;

extern const char* const kInventoryPhotosV2;

// Files written and files to drop during one write: the new ones are removed
// again when the transaction does not commit, the dropped ones only when it does.
class PhotoFiles {
 public:
  ~PhotoFiles();
  void commit() { committed_ = true; }
  std::vector<std::filesystem::path> written, dropped;

 private:
  bool committed_ = false;
};

// Makes the item's photos the list `photos` in its order: each entry is the uuid
// of a photo the item already has, or of the caller's own temporary upload (a
// picture), given as text or as {"uuid"} / {"id"}. Photos left out are deleted.
void set_photos(http::Context& ctx, std::int64_t item_id, const json& photos, PhotoFiles& files);
// Drops every photo of the item (when the item itself goes).
void drop_photos(http::Context& ctx, std::int64_t item_id, PhotoFiles& files);
// [{id, uuid, name, mime_type, size, url, thumb_url, preview_url}] in their order.
json photos_json(db::Connection& conn, std::int64_t item_id);

void install_photo_routes(App& app);

}  // namespace kelvane::inventory
