#include "engine/readers/files/document_reader.h"

// No document format is read yet: nothing can be opened.
canvas* read_file(TKdStringUTF8&, bool, bool, bool, bool, bool, bool, bool, bool, TKdStringUTF8*, TKdStringUTF8*) {
  return nullptr;
}
