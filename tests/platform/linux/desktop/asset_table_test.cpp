/*
 * Checks how embedded front-end files are found, unpacked and cached. Small hand-made tables drive
 * the path lookup and the cache rule, and strings packed with zlib drive the inflating. The last
 * test then takes the real embedded table through the same path, from lookup to inflated HTML.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/linux/desktop/asset_table.h"

namespace fenk::desktop {
namespace {

// Packs bytes in zlib format for use as an asset's stored data.
std::string compressed(std::string const& bytes)
{
    // compressBound gives the worst-case size. compress() then overwrites `size` with the length
    // really used, and the resize below drops the unused tail.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<Bytef const*>(bytes.data()),
        static_cast<uLong>(bytes.size()));
    out.resize(size);
    return out;
}

TEST(AssetTable, requests_fall_back_to_html_then_index_then_the_start_page)
{
    // The lookup is judged by path alone, so the entries carry no data.
    EmbeddedAsset const table[] = {
        { "/index.html", "text/html", "", 0 },
        { "/theme-init.js", "text/javascript", "", 0 },
        { "/about.html", "text/html", "", 0 },
        { "/docs/index.html", "text/html", "", 0 },
    };
    struct Case {
        char const* request;
        char const* served;
    };
    // For `/docs` there is no exact entry and no `/docs.html`, so `/docs/index.html` is served.
    // `/history/42` matches none of these forms and gets the start page, as does the path with
    // `..`, which is only compared with table entries.
    Case const cases[] = {
        { "/", "/index.html" },
        { "", "/index.html" },
        { "/theme-init.js", "/theme-init.js" },
        { "/about", "/about.html" },
        { "/docs", "/docs/index.html" },
        { "/docs/", "/docs/index.html" },
        { "/history/42", "/index.html" },
        { "/../../etc/passwd", "/index.html" },
    };
    for (auto const& c : cases) {
        auto const* found = find_asset(table, c.request);
        ASSERT_NE(found, nullptr) << c.request;
        EXPECT_EQ(found->path, c.served) << c.request;
    }
    // A table holding just the script has no start page to fall back to, so the lookup answers
    // null.
    EXPECT_EQ(find_asset(std::span<EmbeddedAsset const>(table + 1, 1), "/nothing"), nullptr);
}

TEST(AssetTable, bytes_inflate_to_their_recorded_size_or_fail)
{
    std::string const page = "<!doctype html><title>Fenk</title>";
    std::string const packed = compressed(page);
    EXPECT_EQ(*asset_bytes({ "/index.html", "text/html", packed, page.size() }), page);
    // The stream itself is intact here; one byte of difference from the recorded size is enough to
    // refuse it.
    EXPECT_FALSE(asset_bytes({ "/index.html", "text/html", packed, page.size() + 1 }));
    // Half a stream must fail rather than give back the part that could be inflated.
    EXPECT_FALSE(asset_bytes({ "/index.html", "text/html", packed.substr(0, packed.size() / 2), page.size() }));
    // An empty file still has a non-empty zlib stream, and its empty result counts as success.
    EXPECT_EQ(*asset_bytes({ "/empty", "text/plain", compressed(""), 0 }), "");
}

TEST(AssetTable, only_files_named_by_their_content_are_kept_by_the_page)
{
    struct Case {
        char const* path;
        char const* cache_control;
    };
    // The rule needs the folder `/assets/` with its closing slash: neither `/assets` nor
    // `/assets-old/index.js` qualifies. A kept file may be reused for 31,536,000 seconds, which is
    // 365 days, so its content must not change under the same name.
    Case const cases[] = {
        { "/assets/react-DodW8mrX.js", "max-age=31536000, immutable" },
        { "/assets/index-CGkIEhf0.css", "max-age=31536000, immutable" },
        { "/index.html", "no-cache" },
        { "/theme-init.js", "no-cache" },
        { "/assets", "no-cache" },
        { "/assets-old/index.js", "no-cache" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(cache_control({ c.path, "text/javascript", "", 0 }), c.cache_control) << c.path;
}

TEST(AssetTable, the_embedded_front_end_has_a_start_page_and_a_policy)
{
    // Stops at a missing start page, since the next step dereferences the pointer.
    auto const* start = find_asset(embedded_assets(), "/");
    ASSERT_NE(start, nullptr);
    auto const html = asset_bytes(*start);
    ASSERT_TRUE(html);
    EXPECT_NE(html->find("<html"), std::string::npos);
    EXPECT_TRUE(embedded_content_security_policy().starts_with("default-src 'self'"));
    EXPECT_NE(embedded_bridge_script().find("__FENK_HOST__"), std::string::npos);
}

} // namespace
} // namespace fenk::desktop
