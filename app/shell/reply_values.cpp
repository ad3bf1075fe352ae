/*
 * Turns the loosely typed columns of a JSON row into text or 32-bit integers. Both column readers
 * look the value up through Column, so a row that is no object and a missing key take the same
 * path. For integers, texts and numbers alike end in Clamp32, which decides what out-of-range
 * values become.
 */
#include "app/shell/reply_values.h"

#include <cctype>
#include <cmath>
#include <limits>

namespace lumavista {

namespace {

// NaN and out-of-range values are settled before the cast, since converting them to int32_t would
// be undefined behaviour.
int32_t Clamp32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

int32_t LeadingInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Stopping here keeps value far from int64_t overflow however long the text is: "-99999999999"
    // stops at 9999999999 and clamps to -2147483648.
    if (value > int64_t{1} << 32) break;  // already beyond the 32-bit range
  }
  return Clamp32(static_cast<double>(negative ? -value : value));
}

// The pointer leads into row, so it holds only while row lives unchanged.
const nlohmann::json* Column(const nlohmann::json& row, std::string_view key) {
  if (!row.is_object()) return nullptr;
  const auto it = row.find(key);
  return it == row.end() ? nullptr : &*it;
}

}  // namespace

std::optional<std::string> replyText(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      return value.get<std::string>();
    case nlohmann::json::value_t::number_integer:
      return std::to_string(value.get<int64_t>());
    // The JSON parser stores non-negative integers as unsigned, so ids above the int64_t range
    // keep all their digits.
    case nlohmann::json::value_t::number_unsigned:
      return std::to_string(value.get<uint64_t>());
    case nlohmann::json::value_t::number_float:
      return value.dump();
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "1" : "0";
    default:
      return std::nullopt;
  }
}

std::optional<std::string> replyColumnText(const nlohmann::json& row, std::string_view key) {
  const nlohmann::json* value = Column(row, key);
  return value != nullptr ? replyText(*value) : std::nullopt;
}

int32_t replyColumnInt32(const nlohmann::json& row, std::string_view key) {
  const nlohmann::json* value = Column(row, key);
  if (value == nullptr) return 0;
  if (value->is_string()) return LeadingInteger(value->get_ref<const std::string&>());
  if (value->is_number_integer()) return Clamp32(static_cast<double>(value->get<int64_t>()));
  if (value->is_number_unsigned()) return Clamp32(static_cast<double>(value->get<uint64_t>()));
  if (value->is_number_float()) return Clamp32(std::trunc(value->get<double>()));
  if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
  return 0;
}

}  // namespace lumavista
