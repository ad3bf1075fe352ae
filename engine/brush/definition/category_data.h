// The category data file "CategoryData.xml" of a brush category: which variant is current.
//
//   <tinvolo-brush-category-data>
//     <status-parameters current-variant="..."/>
//   </tinvolo-brush-category-data>
//
// The stored value holds the variant key two letters a byte: "a" plus the byte's high nibble, then "a"
// plus its low nibble.
#pragma once

#include "engine/foundation/types.h"

#include <cstdio>
#include <string>

// Reads an open category data file from its start. True, with the stored value in `key` (a Pascal string
// of at most 255 bytes; a longer value is cut), when the document parsed and its "status-parameters"
// element's first attribute is "current-variant". On false `key` is left as it was. `name` names the file
// for diagnostics.
bool open_category_data_from_XML(std::FILE* file, unsigned char* key, char const* name);

// Decodes a stored value (Pascal) into the variant key (Pascal): byte k is 16 times letter 2k plus letter
// 2k + 1, minus 113, modulo 256; the key has half as many bytes as the value, rounded down.
void decode_category_key(unsigned char const* stored, unsigned char* key);
// The stored form of a variant key (Pascal).
std::string encode_category_key(unsigned char const* key);
