#pragma once

#include <memory>

namespace fenk::desktop {

class GtkDesktop;
class HostWindow;

// Files dragged onto a window from another program are told to its page with their
// real paths and the pointer's position, instead of being handed to the page as
// browser file objects. Drags that start inside the page stay the page's own.
void connect_file_drops(GtkDesktop& desktop, std::shared_ptr<HostWindow> const& window);

} // namespace fenk::desktop
