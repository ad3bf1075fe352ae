// The application's small stores: property-list dictionaries whose switches are the texts "YES" and "NO",
// and the one rule that turns a stored text into a boolean.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/services/property_list.h"

namespace platform {

// A stored or received text as a boolean: "YES" or "true" (any letter case), or a number other than zero
// ("1", "-2", "0.5"), give true; anything else ("NO", "false", "0", "", "maybe") gives false. Blanks
// around the text are ignored.
bool TextToBool(std::string_view text);

// A stored value as a boolean: a boolean as it is, a number when it is not zero, a text by TextToBool;
// anything else is false.
bool ValueToBool(const plist::Value& value);

// A switch read or written once is not read again while its file stays as it was then (plist::StampOf):
// each switch store is read at most once per run, and setting a switch to what the file holds writes
// nothing.
//
// Reads the switch `key` of the dictionary file at `path`. When the file or the key is missing (or the
// file is damaged), the key is set to the default's text ("YES" or "NO") in the dictionary read (or a new
// one), the dictionary is written back, and the default is returned. A failed write is logged.
bool ReadSwitchFile(const std::filesystem::path& path, std::string_view key, bool default_value);

// Sets the switch `key` of the dictionary file at `path` to "YES" or "NO", keeping the file's other keys
// (a missing or damaged file starts empty). Returns false, after a log line, when the file could not be
// written; the previous file then stays.
bool WriteSwitchFile(const std::filesystem::path& path, std::string_view key, bool value);

}  // namespace platform
