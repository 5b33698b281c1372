// Stands in for the floating F's window code until it is part of the build; the F's
// own file replaces this one.

#include "quickroute/f_window_seam.h"

namespace fenk::quickroute {

bool restore_f_for_show(App const&, std::shared_ptr<platform::Window> const&) { return false; }

void on_f_window_event(App const&, std::shared_ptr<platform::Window> const&, platform::WindowEvent&) { }

} // namespace fenk::quickroute
