// Compiles everywhere: not named.
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <string>

std::string portable() { return fmt::format("{}", nlohmann::json::array().dump()); }
