// The file-type record of a document.
#pragma once

class TnvlFileType {
 public:
  TnvlFileType() = default;
};
