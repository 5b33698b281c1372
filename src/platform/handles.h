#pragma once

#include <utility>

namespace fenk::platform {

// The system's number for an open file or folder (a descriptor on Linux).
using NativeHandle = int;
inline constexpr NativeHandle no_native_handle = -1;

// Closes a handle; failures are ignored (the handle is gone either way).
void close_native_handle(NativeHandle handle);

// An open file or folder, owned: move-only, closed when dropped. The tag keeps files
// and folders apart in signatures.
template <typename Tag> class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(NativeHandle native)
        : m_native(native)
    { }
    OwnedHandle(OwnedHandle&& other) noexcept
        : m_native(std::exchange(other.m_native, no_native_handle))
    { }
    OwnedHandle& operator=(OwnedHandle&& other) noexcept
    {
        if (this != &other) {
            close();
            m_native = std::exchange(other.m_native, no_native_handle);
        }
        return *this;
    }
    OwnedHandle(OwnedHandle const&) = delete;
    OwnedHandle& operator=(OwnedHandle const&) = delete;
    ~OwnedHandle() { close(); }

    NativeHandle native() const { return m_native; }
    bool is_open() const { return m_native != no_native_handle; }
    void close() { close_native_handle(std::exchange(m_native, no_native_handle)); }

private:
    NativeHandle m_native { no_native_handle };
};

using FileHandle = OwnedHandle<struct FileHandleTag>;
using FolderHandle = OwnedHandle<struct FolderHandleTag>;

} // namespace fenk::platform
