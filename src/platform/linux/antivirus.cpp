// The antivirus on Linux: the ClamAV daemon, reached over the Unix socket its
// settings file names. Each content goes over a connection of its own as a zINSTREAM
// command: chunks, each preceded by its length as four bytes, most significant first,
// and a chunk of length 0 at the end. The daemon answers one line ended by a NUL:
// "stream: OK", "stream: {signature} FOUND" or "{reason} ERROR".

#include "platform/antivirus.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <string_view>

#include "platform/handles.h"
#include "platform/linux/clamd_protocol.h"
#include "platform/linux/clamd_settings.h"
#include "platform/linux/syscall.h"
#include "platform/os_error.h"

namespace fenk::platform {
namespace {

using Socket = OwnedHandle<struct ClamdSocketTag>;

// A quick question (PING, VERSION) is answered at once by a running daemon.
constexpr auto question_patience = std::chrono::seconds(5);
// The daemon reads chunks of any length up to its stream limit; this bounds ours.
constexpr std::size_t largest_chunk = 1u << 20;
constexpr std::size_t longest_reply = 4096;

constexpr std::string_view no_answer_in_time = "the ClamAV daemon did not answer in time";

Error daemon_not_running() { return Error::custom(ErrorKind::Unavailable, "the ClamAV daemon is not running"); }

Error no_answer() { return Error::custom(ErrorKind::Other, std::string(no_answer_in_time)); }

// A socket time-out reads as EAGAIN, which would pass for an absent daemon; a daemon
// that is there but does not answer is an error of its own.
Error unless_timed_out(Error error)
{
    if (error.native_code() == EAGAIN)
        return no_answer();
    return error;
}

// Whether the daemon let one of a check's scans time out. A daemon that hangs answers
// no later scan either, and each would wait the whole patience again: a check of a
// thousand files would keep its page waiting for days. Its later scans fail at once.
class Silence {
public:
    bool heard() const { return m_silent.load(); }

    template <typename T> Result<T> noted(Result<T> result)
    {
        if (!result && !result.error().is_os_error() && result.error().message() == no_answer_in_time)
            m_silent.store(true);
        return result;
    }

private:
    std::atomic<bool> m_silent { false };
};

Result<Socket> connect_daemon(std::filesystem::path const& socket_path, std::chrono::milliseconds patience)
{
    Socket socket(TRY(sys::unix_stream_socket()));
    TRY(sys::set_socket_timeouts(socket.native(), patience));
    if (auto connected = sys::connect_unix(socket.native(), socket_path); !connected) {
        // No socket file: the daemon is stopped. A socket nobody listens on: it was killed.
        int const code = connected.error().native_code();
        if (code == ENOENT || code == ECONNREFUSED)
            return std::unexpected(daemon_not_running());
        return std::unexpected(unless_timed_out(connected.error()));
    }
    return socket;
}

Result<void> send_all(Socket const& socket, std::span<std::byte const> bytes)
{
    while (!bytes.empty()) {
        auto const sent = sys::send(socket.native(), bytes);
        if (!sent)
            return std::unexpected(unless_timed_out(sent.error()));
        if (*sent == 0)
            return std::unexpected(os_error("send", EPIPE));
        bytes = bytes.subspan(*sent);
    }
    return {};
}

Result<void> send_text(Socket const& socket, std::string_view text)
{
    return send_all(socket, std::as_bytes(std::span(text.data(), text.size())));
}

// Reads the daemon's one answer, up to its NUL or the end of the connection.
Result<std::string> read_reply(Socket const& socket)
{
    std::string reply;
    std::array<std::byte, 512> buffer {};
    while (reply.size() < longest_reply) {
        auto const got = sys::recv(socket.native(), buffer);
        if (!got)
            return std::unexpected(unless_timed_out(got.error()));
        if (*got == 0)
            break;
        reply.append(reinterpret_cast<char const*>(buffer.data()), *got);
        if (reply.find('\0') != std::string::npos)
            break;
    }
    if (reply.empty())
        return std::unexpected(Error::custom(ErrorKind::Unavailable, "the ClamAV daemon closed without answering"));
    return clamd_reply_line(reply);
}

Result<std::string> ask(std::filesystem::path const& socket_path, std::string_view command)
{
    auto const socket = TRY(connect_daemon(socket_path, question_patience));
    TRY(send_text(socket, command));
    return read_reply(socket);
}

class ClamdScan final : public AntivirusScan {
public:
    ClamdScan(Socket socket, std::uint64_t largest, std::shared_ptr<Silence> silence)
        : m_socket(std::move(socket))
        , m_largest(largest)
        , m_silence(std::move(silence))
    { }

    Result<void> send(std::span<std::byte const> bytes) override { return m_silence->noted(send_pieces(bytes)); }

    Result<ScanVerdict> finish() override { return m_silence->noted(verdict()); }

private:
    Result<void> send_pieces(std::span<std::byte const> bytes)
    {
        m_sent += bytes.size();
        if (m_sent > m_largest)
            return {}; // finish reports it unchecked; the daemon would drop the connection
        while (!bytes.empty()) {
            auto const piece = bytes.first(std::min(bytes.size(), largest_chunk));
            auto const length = static_cast<std::uint32_t>(piece.size());
            std::array<std::byte, 4> const prefix { std::byte(length >> 24), std::byte(length >> 16),
                std::byte(length >> 8), std::byte(length) };
            TRY(send_all(m_socket, prefix));
            TRY(send_all(m_socket, piece));
            bytes = bytes.subspan(piece.size());
        }
        return {};
    }

    Result<ScanVerdict> verdict()
    {
        if (m_sent > m_largest)
            return ScanVerdict::NotScanned;
        std::array<std::byte, 4> const end {};
        TRY(send_all(m_socket, end));
        return clamd_scan_verdict(TRY(read_reply(m_socket)));
    }

    Socket m_socket;
    std::uint64_t m_largest;
    std::shared_ptr<Silence> m_silence;
    std::uint64_t m_sent { 0 };
};

class ClamdAntivirus final : public Antivirus {
public:
    ClamdAntivirus(std::filesystem::path socket_path, std::uint64_t largest, std::chrono::milliseconds patience)
        : m_socket_path(std::move(socket_path))
        , m_largest(largest)
        , m_patience(patience)
    { }

    std::uint64_t largest_content() const override { return m_largest; }

    Result<std::unique_ptr<AntivirusScan>> begin_scan() override
    {
        if (m_silence->heard())
            return std::unexpected(no_answer());
        auto socket = TRY(m_silence->noted(connect_daemon(m_socket_path, m_patience)));
        TRY(m_silence->noted(send_text(socket, std::string_view("zINSTREAM\0", 10))));
        return std::make_unique<ClamdScan>(std::move(socket), m_largest, m_silence);
    }

private:
    std::filesystem::path m_socket_path;
    std::uint64_t m_largest;
    std::chrono::milliseconds m_patience;
    std::shared_ptr<Silence> m_silence { std::make_shared<Silence>() };
};

// The daemon's settings; a system without them has no daemon.
Result<ClamdSettings> settings_of(AntivirusConfig const& config)
{
    auto settings = read_clamd_settings(config.settings_file.value_or(default_clamd_settings_file()));
    if (!settings) {
        if (settings.error().native_code() == ENOENT)
            return std::unexpected(daemon_not_running());
        return std::unexpected(settings.error());
    }
    if (!settings->local_socket)
        return std::unexpected(daemon_not_running());
    return settings;
}

} // namespace

Result<std::unique_ptr<Antivirus>> open_antivirus(AntivirusConfig const& config)
{
    auto const settings = TRY(settings_of(config));
    auto const pong = TRY(ask(*settings.local_socket, std::string_view("zPING\0", 6)));
    if (pong != "PONG")
        return std::unexpected(Error::custom(ErrorKind::InvalidData, "the ClamAV daemon gave no PONG"));
    return std::make_unique<ClamdAntivirus>(*settings.local_socket, settings.largest_content(), config.scan_patience);
}

Result<std::vector<AntivirusProductFacts>> installed_antivirus_products(AntivirusConfig const& config)
{
    auto const settings = settings_of(config);
    if (!settings && settings.error().kind() == ErrorKind::Unavailable)
        return std::vector<AntivirusProductFacts> {};
    if (!settings)
        return std::unexpected(settings.error());
    auto const version = ask(*settings->local_socket, std::string_view("zVERSION\0", 9));
    if (!version && version.error().kind() == ErrorKind::Unavailable)
        return std::vector<AntivirusProductFacts> {};
    if (!version)
        return std::unexpected(version.error());
    auto const described = TRY(clamd_version_facts(*version, std::chrono::system_clock::now()));
    return std::vector<AntivirusProductFacts> { AntivirusProductFacts {
        .name = described.name,
        .real_time = on_access_scanner_running(),
        .up_to_date = described.up_to_date,
    } };
}

} // namespace fenk::platform
