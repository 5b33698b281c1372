#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/linux/desktop/embedded_front_end.h"
#include "support/result.h"

namespace fenk::desktop {

// Finds the file that answers a request path: the path itself, then with ".html"
// appended, then followed by "/index.html", then the start page. A path outside the
// table thus answers the start page, which the page's router takes back to "/".
EmbeddedAsset const* find_asset(std::span<EmbeddedAsset const> assets, std::string_view request_path);

// The Cache-Control the asset is served with. The bundler names each file under
// /assets/ by a hash of its content, so a page may keep it for good: a module preload
// and the import after it, and the second window's page, then share one fetch. The
// start page and the other files keep their names from build to build and are asked
// for again.
std::string_view cache_control(EmbeddedAsset const& asset);

// The asset's bytes, decompressed. Fails when the stored bytes do not inflate to
// the recorded size.
Result<std::string> asset_bytes(EmbeddedAsset const& asset);

} // namespace fenk::desktop
