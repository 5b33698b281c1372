#include "copy/destination_paths.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "copy/output_folder.h"
#include "platform/file_identity.h"
#include "platform/os_error.h"
#include "platform/output_files.h"
#include "platform/paths.h"
#include "support/path_bytes.h"

namespace fenk::copy {
namespace {

using std::filesystem::path;

Error invalid_input(std::string_view message) { return Error::custom(ErrorKind::InvalidInput, std::string(message)); }

// The error of a std::filesystem call, as the platform layer words it.
Error filesystem_error(std::string_view call, std::error_code const& code, path const& where)
{
    return platform::os_error(call, code.value(), where);
}

// The components of a path, a trailing separator's empty element left out.
std::vector<path> components_of(path const& p)
{
    std::vector<path> components(p.begin(), p.end());
    if (!components.empty() && components.back().empty() && components.size() > 1)
        components.pop_back();
    return components;
}

std::string upper_ascii(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

bool is_device_stem(std::string_view stem)
{
    constexpr std::array<std::string_view, 6> devices { "CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$" };
    if (std::ranges::find(devices, stem) != devices.end())
        return true;
    if (!stem.starts_with("COM") && !stem.starts_with("LPT"))
        return false;
    auto const rest = stem.substr(3);
    if (rest.size() == 1)
        return rest[0] >= '0' && rest[0] <= '9';
    // The superscripts ¹ ² ³, two bytes each in UTF-8.
    return rest == "\xC2\xB9" || rest == "\xC2\xB2" || rest == "\xC2\xB3";
}

} // namespace

Result<path> absolute_path(path const& p)
{
    if (p.is_absolute())
        return p;
    std::error_code code;
    auto const current = std::filesystem::current_path(code);
    if (code)
        return std::unexpected(filesystem_error("getcwd", code, {}));
    return current / p;
}

Result<path> absolute_path_of_text(std::string_view text)
{
    if (text.empty())
        return std::unexpected(invalid_input(empty_path_message));
    if (text.find('\0') != std::string_view::npos)
        return std::unexpected(invalid_input(nul_in_path_message));
    return absolute_path(platform::path_from_text(text));
}

Result<std::vector<path>> create_folders(path const& target)
{
    // Walk up to the nearest folder that exists (links followed).
    std::vector<path> missing;
    path current = target;
    for (;;) {
        auto const facts = platform::facts_of_path(current, platform::Links::Follow);
        if (facts) {
            if (facts->kind == platform::EntryKind::Directory)
                break;
            return std::unexpected(Error::custom(ErrorKind::AlreadyExists,
                fmt::format("{} exists and is not a directory", platform::path_text(current))));
        }
        missing.push_back(current);
        auto parent = current.parent_path();
        if (parent.empty() || parent == current)
            return std::unexpected(
                Error::custom(ErrorKind::NotFound, "destination directory has no existing ancestor"));
        current = std::move(parent);
    }

    std::vector<path> created;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // "a/b/" names the folder "a/b", made just before.
        if (it->filename().empty())
            continue;
        auto const parent = TRY(open_output_folder(it->parent_path()));
        auto const made = platform::make_folder_at(parent->handle, it->filename());
        if (!made) {
            auto const now = platform::facts_of_path(*it, platform::Links::Follow);
            // Another program made it meanwhile: fine, but it is not ours to list.
            if (made.error().kind() == ErrorKind::AlreadyExists && now && now->kind == platform::EntryKind::Directory)
                continue;
            return std::unexpected(made.error());
        }
        auto resolved = canonical_path(*it);
        created.push_back(resolved ? std::move(*resolved) : *it);
    }
    return created;
}

Result<void> resolve_transfer_paths(path const& source, path const& destination)
{
    auto const canonical_source = canonical_path(source);
    if (!canonical_source)
        return std::unexpected(canonical_source.error().with_prefix("Cannot resolve source: "));
    auto const absolute_destination = absolute_path(destination);
    if (!absolute_destination)
        return std::unexpected(absolute_destination.error().with_prefix("Cannot resolve destination: "));

    // The nearest ancestor that can be canonicalised, the rest appended again.
    std::vector<path> unresolved;
    path ancestor = *absolute_destination;
    Result<path> resolved_ancestor = canonical_path(ancestor);
    while (!resolved_ancestor) {
        auto parent = ancestor.parent_path();
        if (parent.empty() || parent == ancestor)
            return std::unexpected(resolved_ancestor.error().with_prefix("Cannot resolve destination: "));
        unresolved.push_back(ancestor.filename());
        ancestor = std::move(parent);
        resolved_ancestor = canonical_path(ancestor);
    }
    path canonical_destination = *resolved_ancestor;
    for (auto it = unresolved.rbegin(); it != unresolved.rend(); ++it)
        canonical_destination /= *it;
    // The part that does not exist yet is made of real folders, so a ".." in it
    // climbs to the folder before it, as it will once they are made.
    if (!unresolved.empty())
        canonical_destination = canonical_destination.lexically_normal();

    auto const refusal = [&] {
        // A folder without a name of its own, the root, is named by its path.
        auto const name = canonical_source->filename().empty() ? *canonical_source : canonical_source->filename();
        return invalid_input(fmt::format(
            "Cannot copy the folder '{}' into itself or one of its own folders.", platform::path_text(name)));
    };

    auto const source_parts = components_of(*canonical_source);
    auto const destination_parts = components_of(canonical_destination);
    if (destination_parts.size() >= source_parts.size()
        && std::equal(source_parts.begin(), source_parts.end(), destination_parts.begin(),
            [](path const& a, path const& b) { return component_key(a) == component_key(b); }))
        return std::unexpected(refusal());

    // The same folder reached another way (a bind mount, another letter case on a
    // volume that ignores case): compare identities along the existing part.
    if (auto const source_facts = platform::facts_of_path(*canonical_source, platform::Links::Follow)) {
        for (path p = canonical_destination;; p = p.parent_path()) {
            auto const facts = platform::facts_of_path(p, platform::Links::Follow);
            if (facts && facts->identity == source_facts->identity)
                return std::unexpected(refusal());
            if (p.parent_path() == p || p.parent_path().empty())
                break;
        }
    }
    return {};
}

Result<path> canonical_path(path const& p)
{
    std::error_code code;
    auto result = std::filesystem::canonical(p, code);
    if (code)
        return std::unexpected(filesystem_error("realpath", code, p));
    return result;
}

std::string component_key(path const& component) { return path_bytes(component); }

bool breaks_windows_name_rules(std::string_view name)
{
    // The characters Windows reserves in a name, and the control characters.
    if (name.find_first_of(":\\?*|\"<>") != std::string_view::npos)
        return true;
    if (std::ranges::any_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return true;
    if (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        return true;
    auto stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.remove_suffix(1);
    return is_device_stem(upper_ascii(stem));
}

namespace {

// One name below the destination root, by the rules of its file system.
Result<void> check_output_name(std::string_view name, std::string_view output, NameRules rules)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
        return std::unexpected(invalid_input(outside_destination_message));
    if (name.find('\0') != std::string_view::npos)
        return std::unexpected(platform::os_error("openat", EINVAL, path(std::string(output))));
    if (rules == NameRules::Windows && breaks_windows_name_rules(name))
        return std::unexpected(Error::custom(ErrorKind::InvalidInput,
            fmt::format("This drive cannot hold the name \"{}\" (a character such as : \\ ? * | \" < or >, a device "
                        "name such as NUL or COM1, or a trailing dot or space), so Fenk did not copy it",
                platform::path_text(path(std::string(name))))));
    return {};
}

} // namespace

Result<path> check_destination_name(path const& root, path const& output, NameRules rules)
{
    auto const root_parts = components_of(root);
    auto const output_parts = components_of(output);
    if (output_parts.size() < root_parts.size()
        || !std::equal(root_parts.begin(), root_parts.end(), output_parts.begin()))
        return std::unexpected(invalid_input(outside_destination_message));

    path relative;
    for (auto it = output_parts.begin() + static_cast<std::ptrdiff_t>(root_parts.size()); it != output_parts.end();
         ++it) {
        TRY(check_output_name(path_bytes(*it), path_bytes(output), rules));
        relative /= *it;
    }
    return relative;
}

Result<void> check_output_names(std::string_view relative, NameRules rules)
{
    if (relative.empty())
        return {};
    for (;;) {
        auto const slash = relative.find('/');
        TRY(check_output_name(relative.substr(0, slash), relative, rules));
        if (slash == std::string_view::npos)
            return {};
        relative.remove_prefix(slash + 1);
    }
}

bool is_same_file(path const& a, path const& b)
{
    auto const second = platform::facts_of_path(b, platform::Links::Follow);
    if (!second)
        return false;
    auto const first = platform::facts_of_path(a, platform::Links::Follow);
    return first && first->identity == second->identity;
}

Result<OutputFolderRef> open_output_folder(path const& p)
{
    auto handle = TRY(platform::open_folder(p.empty() ? path(".") : p));
    return std::make_shared<OutputFolder const>(OutputFolder { std::move(handle), p });
}

} // namespace fenk::copy
