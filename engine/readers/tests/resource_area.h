// Resource areas built record by record for the resource stream tests: each record with its 18-byte
// big-endian header, a length-prefixed name, its data and padding, and ways to damage the header.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/types.h"

namespace resource_area {

using Bytes = std::vector<UInt8>;

// The tag of a four-character code given at run time.
inline OSType Tag(const std::string& code) {
  OSType tag = 0;
  for (int i = 0; i < 4; ++i) tag = tag << 8 | static_cast<UInt8>(i < static_cast<int>(code.size()) ? code[i] : ' ');
  return tag;
}

struct Record {
  std::string type;
  SInt16 id = 0;
  std::string name;  // stored as a length-prefixed string; empty: no name
  Bytes data;
  UInt32 padding = 0;
  // Header fields that differ from what the record holds.
  std::optional<UInt32> length{};
  std::optional<UInt32> data_size{};
  std::optional<SInt16> name_length{};
  std::optional<Bytes> raw_name{};// stored as given instead of `name`
  UInt32 cut = 0;                 // bytes missing at the end of the stream
  bool end = false;               // a record length of 0

  static Record End() {
    Record r;
    r.end = true;
    return r;
  }
  static Record WithLength(Record r, UInt32 length) {
    r.length = length;
    return r;
  }
  static Record WithDataSize(Record r, UInt32 size) {
    r.data_size = size;
    return r;
  }
  static Record WithNameLength(Record r, SInt16 length) {
    r.name_length = length;
    return r;
  }
  static Record WithRawName(Record r, Bytes name) {
    r.raw_name = std::move(name);
    return r;
  }
  static Record Truncated(const char* type, Bytes data, UInt32 cut) {
    Record r{type, 0, "", std::move(data)};
    r.cut = cut;
    return r;
  }
};

inline void PutBE(Bytes& out, UInt32 value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<UInt8>(value >> (8 * i)));
}

// The records one after the other; a record with `cut` ends the area.
inline Bytes Build(const std::vector<Record>& records) {
  Bytes out;
  for (const Record& r : records) {
    if (r.end) {
      out.insert(out.end(), 18, 0);
      continue;
    }
    Bytes name;
    if (r.raw_name) {
      name = *r.raw_name;
    } else if (!r.name.empty()) {
      name.assign(1, static_cast<UInt8>(r.name.size()));
      for (char ch : r.name) name.push_back(static_cast<UInt8>(ch));
    }
    const UInt32 whole = 18 + static_cast<UInt32>(name.size() + r.data.size()) + r.padding;
    PutBE(out, r.length.value_or(whole), 4);
    PutBE(out, Tag(r.type), 4);
    PutBE(out, static_cast<UInt16>(r.id), 2);
    PutBE(out, 0, 2);
    PutBE(out, r.data_size.value_or(static_cast<UInt32>(r.data.size())), 4);
    PutBE(out, static_cast<UInt16>(r.name_length.value_or(static_cast<SInt16>(name.size()))), 2);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), r.data.begin(), r.data.end());
    out.insert(out.end(), r.padding, 0xCC);
    if (r.cut != 0) {
      out.resize(out.size() - r.cut);
      break;
    }
  }
  return out;
}

}  // namespace resource_area
