/*
 * Builds a tray icon whose menu comes from the given spec and passes the id of a chosen item to
 * the spec's callback. The signal handlers hold plain pointers to the menu choices, and these
 * point to the callback inside the stored spec. Both must therefore stay in place for as long as
 * the menu exists, which the destructor ensures by destroying the menu before the members go.
 */
#include "platform/linux/desktop/tray_indicator.h"

#include "platform/linux/desktop/app_icon.h"
#include "platform/linux/desktop/gtk_compat.h"

namespace fenk::desktop {
namespace {

constexpr char const* icon_name = "fenk-tray";

struct MenuChoice {
    std::string id;
    std::function<void(std::string_view)> const* on_menu;
};

class IndicatorTray final : public platform::TrayIcon {
public:
    IndicatorTray(platform::TraySpec spec, std::filesystem::path const& icon_folder)
        : m_spec(std::move(spec))
        , m_icon_folder(icon_folder.string())
    {
        // If the icons cannot be written, the icon named "folder" is used and no theme path is
        // set.
        bool const has_icon = write_app_icons(icon_folder, icon_name);
        m_indicator = app_indicator_new(
            "com.fenk.app", has_icon ? icon_name : "folder", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
        if (has_icon)
            app_indicator_set_icon_theme_path(m_indicator, m_icon_folder.c_str());
        m_menu = GTK_MENU(gtk_menu_new());
        // A new menu has only a floating reference; sinking it gives this object a reference of
        // its own, released last in the destructor.
        g_object_ref_sink(m_menu);
        for (auto const& item : m_spec.items) {
            auto* entry = gtk_menu_item_new_with_label(item.text.c_str());
            // Allocated singly, so that the address given to the signal handler stays valid when
            // the vector grows.
            m_choices.push_back(std::make_unique<MenuChoice>(MenuChoice { item.id, &m_spec.on_menu }));
            connect_signal(entry, "activate", &IndicatorTray::on_activate, m_choices.back().get());
            gtk_menu_shell_append(GTK_MENU_SHELL(m_menu), entry);
            // True only for the first item; with no items, no middle-click target is set.
            if (m_choices.size() == 1)
                app_indicator_set_secondary_activate_target(m_indicator, entry);
        }
        gtk_widget_show_all(GTK_WIDGET(m_menu));
        app_indicator_set_menu(m_indicator, m_menu);
        app_indicator_set_title(m_indicator, m_spec.tooltip.c_str());
        // Made active last, once menu and title are in place.
        app_indicator_set_status(m_indicator, APP_INDICATOR_STATUS_ACTIVE);
    }

    ~IndicatorTray() override
    {
        app_indicator_set_status(m_indicator, APP_INDICATOR_STATUS_PASSIVE);
        g_object_unref(m_indicator);
        gtk_widget_destroy(GTK_WIDGET(m_menu));
        g_object_unref(m_menu);
    }

    Result<void> set_tooltip(std::string const& text) override
    {
        app_indicator_set_title(m_indicator, text.c_str());
        return {};
    }

private:
    static void on_activate(GtkMenuItem*, gpointer data)
    {
        auto const* choice = static_cast<MenuChoice const*>(data);
        // Calling an empty std::function would throw through GTK's C code.
        if (*choice->on_menu)
            (*choice->on_menu)(choice->id);
    }

    platform::TraySpec m_spec;
    // Kept for the indicator's life: it holds on to the folder's text.
    std::string m_icon_folder;
    AppIndicator* m_indicator { nullptr };
    GtkMenu* m_menu { nullptr };
    std::vector<std::unique_ptr<MenuChoice>> m_choices;
};

} // namespace

Result<std::unique_ptr<platform::TrayIcon>> create_tray_indicator(
    platform::TraySpec spec, std::filesystem::path const& icon_folder)
{
    return std::make_unique<IndicatorTray>(std::move(spec), icon_folder);
}

} // namespace fenk::desktop
