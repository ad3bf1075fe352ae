// Checking brush files as the engine would read them, for the brush library's authors.
#pragma once

#include "engine/brush/definition/brush_definition.h"

#include <string>

struct BrushFileCheck {
  bool ok = false;
  bool opened = false;
  BrushDefinitionError error;  // the first error (code -1 when the file could not be opened or read)
};

// Reads the brush definition file at `path` into a scratch definition (into `out` when given).
BrushFileCheck check_brush_file(std::string const& path, BrushDefinition* out = nullptr);
// Reads the category data file at `path`; ok when it names a current variant.
BrushFileCheck check_category_data_file(std::string const& path);
// Whether a path names a category data file ("CategoryData.xml").
bool is_category_data_path(std::string const& path);

// What a brush file error code means, in a few words.
char const* brush_file_error_text(SInt16 code);
// One line for a checked file: "PATH: ok" or "PATH:LINE: error CODE (text) in element E, attribute A".
std::string format_brush_file_check(std::string const& path, BrushFileCheck const& check);
