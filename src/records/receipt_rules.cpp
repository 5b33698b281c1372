/*
 * Checks the names that receipts depend on: which ids may name a journal, which relative paths are
 * acceptable, and which output names a receipt cannot carry. The checks work on the text alone and
 * never ask the disk, so a name that passes may still belong to no file. The id check also guards
 * the path builder, which refuses before it joins anything to the folder.
 */
#include "records/receipt_rules.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/paths.h"
#include "support/path_bytes.h"
#include "support/text.h"

namespace fenk::records {

bool is_verified_transfer_id(std::string_view text)
{
    // The length is tested first because front() needs a non-empty text. Digits alone leave no
    // room for a slash or dot, so the journal's name cannot lead out of its folder.
    return text.size() == 70 && text.front() == '1'
        && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

std::expected<std::filesystem::path, std::string> receipt_journal_path(
    std::filesystem::path const& folder, std::string_view transfer_id)
{
    if (!is_verified_transfer_id(transfer_id))
        return std::unexpected(std::string(invalid_transfer_id_text));
    return folder / fmt::format("{}.jsonl", transfer_id);
}

bool is_safe_relative_path(std::string_view text)
{
    if (text.find_first_of(":\\") != std::string_view::npos)
        return false;
    for (;;) {
        auto const end = text.find('/');
        auto const part = text.substr(0, end);
        // An empty part covers an empty text, "/a", "a//b" and "a/". Only whole parts count, so
        // "..a/b" passes.
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == std::string_view::npos)
            return true;
        text.remove_prefix(end + 1);
    }
}

std::optional<std::string> receipt_name_refusal(std::filesystem::path const& relative_output_path)
{
    std::string const bytes = path_bytes(relative_output_path);
    auto const shown = platform::path_text(relative_output_path);
    auto const refuse = [&](std::string_view what) {
        return fmt::format("{} cannot be proven by a Verified Delivery receipt because its name holds {}. Rename it, "
                           "or copy it without Verified Delivery.",
            shown, what);
    };
    if (!is_valid_utf8(bytes))
        return refuse("bytes that are not UTF-8 text");
    if (bytes.find('\\') != std::string::npos)
        return refuse("a backslash (\\)");
    if (bytes.find(':') != std::string::npos)
        return refuse("a colon (:)");
    if (bytes.find('"') != std::string::npos)
        return refuse("a quotation mark (\")");
    // Without the cast, a signed char would make the bytes of "é" negative and count them as
    // control characters.
    if (std::ranges::any_of(bytes, [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return refuse("a control character");
    return std::nullopt;
}

} // namespace fenk::records
