#pragma once

// The toolkit's headers, and the few places where the versions we build against
// differ. GTK 3.24, WebKitGTK 4.1 (2.40 or later, for script messages with replies
// and evaluate_javascript) and Ayatana AppIndicator 0.5.

#pragma GCC system_header

#include <utility>

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <webkit2/webkit2.h>

#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "Fenk's desktop host needs WebKitGTK 2.40 or later (script messages with replies)."
#endif

namespace fenk::desktop {

// A GObject reference released at the end of its scope.
template <typename T> class GRef {
public:
    GRef() = default;
    explicit GRef(T* object)
        : m_object(object)
    { }
    GRef(GRef&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    { }
    GRef& operator=(GRef&& other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    GRef(GRef const&) = delete;
    GRef& operator=(GRef const&) = delete;
    ~GRef()
    {
        if (m_object)
            g_object_unref(m_object);
    }
    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object { nullptr };
};

// Connects a signal to a plain function; the cast to GCallback is GObject's own
// calling convention.
template <typename Instance, typename Handler>
gulong connect_signal(Instance* instance, char const* signal, Handler handler, gpointer data)
{
    return g_signal_connect(instance, signal, reinterpret_cast<GCallback>(handler), data);
}

} // namespace fenk::desktop
