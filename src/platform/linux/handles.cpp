/*
 * Closes native handles, which on Linux are plain file descriptors.
 */
#include "platform/handles.h"

#include "platform/linux/syscall.h"

namespace fenk::platform {

void close_native_handle(NativeHandle handle) { sys::close(handle); }

} // namespace fenk::platform
