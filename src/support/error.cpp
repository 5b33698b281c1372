/*
 * Builds errors from system details or from a plain sentence and formats their message. Only
 * from_os sets a Windows code, and its presence decides which form the message takes.
 */
#include "support/error.h"

#include <fmt/format.h>

namespace fenk {

Error Error::from_os(OsDetails details, std::filesystem::path path)
{
    Error error;
    error.m_kind = details.kind;
    error.m_native_code = details.native_code;
    error.m_windows_code = details.windows_code;
    error.m_call = std::move(details.call);
    error.m_text = std::move(details.system_text);
    error.m_path = std::move(path);
    return error;
}

Error Error::custom(ErrorKind kind, std::string message)
{
    Error error;
    error.m_kind = kind;
    error.m_text = std::move(message);
    return error;
}

std::string Error::message() const
{
    if (m_windows_code)
        return fmt::format("{}{} (os error {})", m_prefix, m_text, *m_windows_code);
    return m_prefix + m_text;
}

Error Error::with_prefix(std::string_view prefix) const
{
    Error copy = *this;
    // The newest prefix goes in front: adding "b: " and then "a: " gives "a: b: " before the text.
    copy.m_prefix = std::string(prefix) + copy.m_prefix;
    return copy;
}

} // namespace fenk
