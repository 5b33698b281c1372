// Compiles everywhere: not named.
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

std::string portable() { return fmt::format("{}", nlohmann::json::array().dump()); }
