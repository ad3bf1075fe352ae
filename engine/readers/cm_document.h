// The colour-management document of a canvas (none is made in this engine).
#pragma once

class ICMDocument {
 public:
  virtual void Release() = 0;

 protected:
  virtual ~ICMDocument() = default;
};
