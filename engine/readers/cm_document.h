// The colour-management document of a canvas (none is made in this engine).
#pragma once

#include <string>

#include "engine/foundation/types.h"

class canvas;

class ICMDocument {
 public:
  virtual void Release() = 0;

  // Takes the profile of a file read into the canvas (`reference`: the canvas whose profile to match, or
  // null), with the file's name and the two colour-management options; `out` receives the document's
  // answer byte. False refuses the picture.
  virtual bool ApplyProfile(canvas* reference, const UInt8* profile, SInt32 profile_size,
                            const std::wstring& file_name, UInt8* out, bool flag3, bool flag4) = 0;

 protected:
  virtual ~ICMDocument() = default;
};
