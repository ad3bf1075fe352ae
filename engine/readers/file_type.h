// The file-type record of a document.
#pragma once

class TnvlFileType {
 public:
  TnvlFileType() = default;
  // Accepts the type; nothing is kept.
  void SetFileType(short) {}
};
