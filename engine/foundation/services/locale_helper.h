// A locale whose decimal point is fixed, so that numbers are written and read the same way whatever the
// user's locale says.
#pragma once

#include <cstddef>
#include <locale>

// The numeric punctuation of the standard facet with another decimal point. Made with reference count 0,
// so the locale that receives it owns and deletes it.
template <typename CharT>
class ForcedDecimalPointPunctuation : public std::numpunct<CharT> {
 public:
  explicit ForcedDecimalPointPunctuation(CharT decimal_point) : std::numpunct<CharT>(std::size_t{0}), mDecimalPoint(decimal_point) {}

 protected:
  CharT do_decimal_point() const override { return mDecimalPoint; }

 private:
  CharT mDecimalPoint;
};

template <typename CharT>
struct CLocaleHelper {
  // A copy of the current global locale whose numpunct<CharT> facet uses decimal_point.
  static std::locale getLocale(CharT decimal_point) {
    return std::locale(std::locale(), new ForcedDecimalPointPunctuation<CharT>(decimal_point));
  }
};
