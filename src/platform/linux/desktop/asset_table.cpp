/*
 * Picks the embedded file for a request path by trying exact names in turn, and inflates its bytes
 * into a new string on each call. The entries found are pointers into the caller's table, which
 * must outlive them.
 */
#include "platform/linux/desktop/asset_table.h"

#include <zlib.h>

namespace fenk::desktop {
namespace {

constexpr std::string_view start_page = "/index.html";

EmbeddedAsset const* exact(std::span<EmbeddedAsset const> assets, std::string_view path)
{
    for (auto const& asset : assets)
        if (asset.path == path)
            return &asset;
    return nullptr;
}

} // namespace

EmbeddedAsset const* find_asset(std::span<EmbeddedAsset const> assets, std::string_view request_path)
{
    std::string path(request_path.empty() ? "/" : request_path);
    if (!path.starts_with('/'))
        path.insert(path.begin(), '/');
    if (auto const* found = exact(assets, path))
        return found;
    if (auto const* found = exact(assets, path + ".html"))
        return found;
    // Dropping the slash avoids a double one: "/docs/" looks for "/docs/index.html", and "/" for
    // "/index.html".
    std::string const folder = path.ends_with('/') ? path.substr(0, path.size() - 1) : path;
    if (auto const* found = exact(assets, folder + "/index.html"))
        return found;
    // Null only when the table has no start page either.
    return exact(assets, start_page);
}

std::string_view cache_control(EmbeddedAsset const& asset)
{
    return asset.path.starts_with("/assets/") ? "max-age=31536000, immutable" : "no-cache";
}

Result<std::string> asset_bytes(EmbeddedAsset const& asset)
{
    if (asset.size == 0)
        return std::string();
    std::string bytes(asset.size, '\0');
    // Goes in as the room available and comes back as the bytes written. Data that is too long
    // fails in zlib; data that is too short is caught by comparing the sizes.
    uLongf size = static_cast<uLongf>(asset.size);
    int const status = uncompress(reinterpret_cast<Bytef*>(bytes.data()), &size,
        reinterpret_cast<Bytef const*>(asset.compressed.data()), static_cast<uLong>(asset.compressed.size()));
    if (status != Z_OK || size != asset.size)
        return std::unexpected(Error::custom(ErrorKind::InvalidData, "an embedded file of the front end is damaged"));
    return bytes;
}

} // namespace fenk::desktop
