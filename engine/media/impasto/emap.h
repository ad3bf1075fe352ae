// The impasto lighting map of a canvas.
#pragma once

class CEmap {
 public:
  CEmap() = default;
  virtual ~CEmap();
  CEmap(const CEmap&) = delete;
  CEmap& operator=(const CEmap&) = delete;
};
