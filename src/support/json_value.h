#pragma once

// The full JSON library, for the files that build, read or hold JSON values.

#include <nlohmann/json.hpp>

#include "support/json.h"
