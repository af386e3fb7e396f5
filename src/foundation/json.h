#pragma once

#include <nlohmann/json.hpp>

// The map form of records, and of every JSON document the program writes: it keeps
// the key order and writes whole reals as 50.0.
using Json = nlohmann::ordered_json;
