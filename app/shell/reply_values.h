// Values of a Facebook reply row (a JSON object of column -> value) read as the model objects keep them.
// Servers send ids and counts as texts or as numbers; both read the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lumavista {

// The value as text: a text as it is, an integer in decimal, a real number in its shortest form, true and
// false as "1" and "0". Absent for null, arrays and objects.
std::optional<std::string> replyText(const nlohmann::json& value);

// The column `key` of `row` as text; absent when the row is not an object or has no such column.
std::optional<std::string> replyColumnText(const nlohmann::json& row, std::string_view key);

// The column `key` of `row` as a 32-bit integer, read as a decimal text would be: leading blanks and a
// sign allowed, digits up to the first other character, 0 when none; clamped to the 32-bit range. A number
// is truncated toward zero. Missing, null and other kinds read as 0.
int32_t replyColumnInt32(const nlohmann::json& row, std::string_view key);

}  // namespace lumavista
