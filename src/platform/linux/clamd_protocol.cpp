/*
 * Reads what the ClamAV daemon answers and looks for its on-access scanner. A raw reply is first
 * cut to one line, which is then read either as a scan's verdict or as version facts. Only the
 * exact OK line counts as clean, and a line of unknown form becomes NotScanned, so an error reply
 * does not pass for a clean file.
 */
#include "platform/linux/clamd_protocol.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fenk::platform {
namespace {

constexpr std::string_view stream_prefix = "stream: ";
constexpr std::string_view found_suffix = " FOUND";
// ClamAV warns once its database is older than this.
constexpr auto freshness = std::chrono::days(7);

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool ends_with(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// "Tue Dec 15 08:20:00 2026" as a time, read as UTC.
std::optional<std::chrono::system_clock::time_point> database_date(std::string_view text)
{
    std::tm parts {};
    std::string const copy(text);
    char const* end = ::strptime(copy.c_str(), "%a %b %d %H:%M:%S %Y", &parts);
    if (end == nullptr)
        return std::nullopt;
    // timegm takes the parts as UTC; mktime would shift them by the machine's time zone.
    return std::chrono::system_clock::from_time_t(::timegm(&parts));
}

} // namespace

std::string clamd_reply_line(std::string_view reply)
{
    // The explicit length 2 keeps the NUL in the set; without it the view would end before the NUL
    // and be empty. With neither character found, the whole reply is the line.
    auto const end = reply.find_first_of(std::string_view("\0\n", 2));
    return std::string(reply.substr(0, end));
}

ScanVerdict clamd_scan_verdict(std::string_view line)
{
    if (line == "stream: OK")
        return ScanVerdict::Clean;
    if (starts_with(line, stream_prefix) && ends_with(line, found_suffix)) {
        auto const signature
            = line.substr(stream_prefix.size(), line.size() - stream_prefix.size() - found_suffix.size());
        // A reached scan limit also arrives as a FOUND line, but it says that content was left
        // unchecked, not that a threat was seen.
        if (signature.empty() || starts_with(signature, "Heuristics.Limits.Exceeded"))
            return ScanVerdict::NotScanned;
        return ScanVerdict::Threat;
    }
    return ScanVerdict::NotScanned;
}

Result<ClamdVersion> clamd_version_facts(std::string_view line, std::chrono::system_clock::time_point now)
{
    if (!starts_with(line, "ClamAV ") || line.size() == 7)
        return std::unexpected(Error::custom(ErrorKind::InvalidData, "the ClamAV daemon did not say its version"));
    auto const first_slash = line.find('/');
    ClamdVersion version { .name = std::string(line.substr(0, first_slash)) };
    if (first_slash != std::string_view::npos) {
        // In "ClamAV 1.0.0/27000/Tue Dec 15 08:20:00 2026" the name ends at the first slash and
        // the date begins after the second; without a readable date up_to_date keeps its default.
        auto const second_slash = line.find('/', first_slash + 1);
        if (second_slash != std::string_view::npos)
            if (auto const date = database_date(line.substr(second_slash + 1)))
                version.up_to_date = now - *date < freshness;
    }
    return version;
}

bool on_access_scanner_running()
{
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator("/proc", error)) {
        auto const name = entry.path().filename().native();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process that ended since the folder was listed has no name to read here and is passed
        // over.
        std::ifstream comm(entry.path() / "comm");
        std::string command;
        if (std::getline(comm, command) && command == "clamonacc")
            return true;
    }
    return false;
}

} // namespace fenk::platform
