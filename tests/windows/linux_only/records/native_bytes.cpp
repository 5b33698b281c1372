// A path's native form is UTF-16 text on Windows, not bytes: the compiler refuses it.
#include <filesystem>
#include <string>

std::string name_bytes(std::filesystem::path const& path) { return path.native(); }
