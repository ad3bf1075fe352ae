/*
 * Implements the value holder and the text conversions that are not templates. A value is copied
 * into an ObjectHolder, the policy for its type turns the holder into text or text into a new
 * holder, and Get checks the type on the way out. Integer text must pass ConvertibleToIntegral
 * before it is read, because the reading functions do not check characters themselves. The list
 * policy is built from the element and size policies.
 */
#include "engine/foundation/prefs/pref_conversion.h"
#include "engine/foundation/services/locale_helper.h"

#include <cwchar>
#include <locale>
#include <sstream>

namespace ObxPref {

ObjectHolder::ObjectHolder(const ObjectHolder& other)
    : m_storage(other.m_storage.size(), 0), m_typeInfo(other.m_typeInfo ? other.m_typeInfo->Clone() : nullptr) {
  // The buffer is only zeroed bytes until the value is copy-constructed into it. Copying raw bytes
  // instead would leave two strings or vectors owning the same memory.
  if (m_typeInfo) m_typeInfo->Construct(m_storage, other.m_storage);
}

ObjectHolder::ObjectHolder(ObjectHolder&& other) noexcept
    : m_storage(std::move(other.m_storage)), m_typeInfo(std::move(other.m_typeInfo)) {
  // The moved-from holder has lost its type description as well, so its Destroy does nothing and
  // the value is destroyed once only.
  other.m_storage.clear();
}

ObjectHolder::~ObjectHolder() { Destroy(); }

void ObjectHolder::Destroy() {
  // The vector frees plain bytes and knows nothing of the value in them, so the value's destructor
  // has to run first.
  if (m_typeInfo) m_typeInfo->Destroy(m_storage);
}

namespace Detail {

namespace {

const std::wstring kDigits = L"0123456789";
const std::wstring kIntegralCharacters = L"0123456789+-";
const std::wstring kFloatCharacters = L"0123456789+-dDeE.";

// Numbers are always written and read with a full stop as decimal point, whatever the user's
// locale: the global locale with its number punctuation replaced.
std::locale NumberLocale() { return CLocaleHelper<wchar_t>::getLocale(L'.'); }

// Sign and magnitude of a text that passed ConvertibleToIntegral. The magnitude saturates just
// above 2^32, which is enough to tell every range error.
struct SignedMagnitude {
  bool negative;
  UInt64 magnitude;
};

// The text must not be empty, and characters after the sign are taken as digits unchecked.
SignedMagnitude ReadIntegral(const std::wstring& text) {
  SignedMagnitude r{false, 0};
  std::size_t i = 0;
  if (text[0] == L'-' || text[0] == L'+') {
    r.negative = text[0] == L'-';
    i = 1;
  }
  constexpr UInt64 kCap = UInt64{1} << 33;
  for (; i < text.size(); ++i) {
    r.magnitude = r.magnitude * 10 + static_cast<UInt64>(text[i] - L'0');
    // Clamping at each digit keeps the product far below the 64-bit limit however long the text
    // is. Once at the cap, another digit gives at least ten times the cap and is clamped again.
    if (r.magnitude > kCap) r.magnitude = kCap;
  }
  return r;
}

}  // namespace

bool DoesStringContainOnly(const std::wstring& text, const std::wstring& allowed) {
  return text.find_first_not_of(allowed) == std::wstring::npos;
}

bool ConvertibleToIntegral(const std::wstring& text) {
  if (text.empty()) return false;
  // A lone character must be a digit, which rejects "+" and "-" by themselves.
  if (text.size() == 1) return kDigits.find(text[0]) != std::wstring::npos;
  if (!DoesStringContainOnly(text, kIntegralCharacters)) return false;
  // If the last sign is at index 0 there is no other: "-5" passes, while "5-" and "+-5" have it at
  // index 1 and fail.
  const std::size_t lastSign = text.find_last_of(L"+-");
  return lastSign == std::wstring::npos || lastSign == 0;
}

bool ConvertibleToFloat(const std::wstring& text) {
  // Tests the characters but not their order, so "1-2" passes too.
  return !text.empty() && DoesStringContainOnly(text, kFloatCharacters);
}

SInt32 IntegralTextToSigned32(const std::wstring& text) {
  const SignedMagnitude r = ReadIntegral(text);
  // Negating in 64 bits lets "-2147483648" through, whose magnitude does not fit a positive
  // SInt32.
  const SInt64 value = r.negative ? -static_cast<SInt64>(r.magnitude) : static_cast<SInt64>(r.magnitude);
  if (value > std::numeric_limits<SInt32>::max() || value < std::numeric_limits<SInt32>::min()) throw BadConversion();
  return static_cast<SInt32>(value);
}

UInt32 IntegralTextToUnsigned32(const std::wstring& text) {
  const SignedMagnitude r = ReadIntegral(text);
  if (r.magnitude > std::numeric_limits<UInt32>::max()) throw BadConversion();
  const UInt32 magnitude = static_cast<UInt32>(r.magnitude);
  // Undoes the signed printing of unsigned values: "-1" has magnitude 1, and 0 - 1 wraps to
  // 4294967295.
  return r.negative ? static_cast<UInt32>(0u - magnitude) : magnitude;
}

std::wstring Signed32ToText(SInt32 value) {
  wchar_t buffer[128] = {};
  std::swprintf(buffer, 128, L"%d", static_cast<int>(value));
  return std::wstring(buffer);
}

std::wstring ConversionPolicy<bool>::ToString(const ObjectHolder& holder) const {
  return holder.Get<bool>() ? L"1" : L"0";
}

ObjectHolder ConversionPolicy<bool>::FromString(const std::wstring& text) const {
  // The match is exact, so "True" or "01" ends in BadConversion.
  if (text == L"1" || text == L"true") return ObjectHolder(true);
  if (text == L"0" || text == L"false") return ObjectHolder(false);
  throw BadConversion();
}

std::wstring ConversionPolicy<float>::ToString(const ObjectHolder& holder) const {
  std::wstringstream stream(std::ios_base::in | std::ios_base::out);
  stream.imbue(NumberLocale());
  // The stream's default precision rounds: 1234567 is written as "1.23457e+06" and reads back as
  // 1234570.
  stream << holder.Get<float>();
  std::wstring word;
  stream >> word;
  return word;
}

ObjectHolder ConversionPolicy<float>::FromString(const std::wstring& text) const {
  if (!ConvertibleToFloat(text)) throw BadConversion();
  float value = 0.0f;
  std::wistringstream stream(text);
  stream.imbue(NumberLocale());
  stream >> value;
  return ObjectHolder(value);
}

std::wstring ConversionPolicy<std::vector<Ombrix::Tinvolo::Utility::NativePicturePromise>>::ToString(
    const ObjectHolder& holder) const {
  std::wstring text;
  for (const Element& element : holder.Get<List>()) {
    // A promise has the empty text, so a list of two becomes "<0><0>" and keeps its element count
    // but not the pictures.
    const std::wstring part = m_elementPolicy.ToString(ObjectHolder(element));
    text += L'<';
    text += m_sizePolicy.ToString(ObjectHolder(static_cast<UInt32>(part.size())));
    text += L'>';
    text += part;
  }
  return text;
}

ObjectHolder ConversionPolicy<std::vector<Ombrix::Tinvolo::Utility::NativePicturePromise>>::FromString(
    const std::wstring& text) const {
  std::wstring rest = text;
  List list;
  // Each pass removes at least a bracketed digit or throws, so the loop ends even when the lengths
  // are 0.
  while (!rest.empty()) {
    // A length beyond the text that remains takes what remains and ends the list.
    const UInt32 n = EatSize(&rest);
    const ObjectHolder element = m_elementPolicy.FromString(rest.substr(0, n));
    list.push_back(element.Get<Element>());
    rest.erase(0, n);
  }
  return ObjectHolder(list);
}

UInt32 ConversionPolicy<std::vector<Ombrix::Tinvolo::Utility::NativePicturePromise>>::EatSize(
    std::wstring* remaining) const {
  if (remaining->empty() || (*remaining)[0] != L'<') throw BadConversion();
  const std::size_t close = remaining->find(L'>');
  if (close == std::wstring::npos) throw BadConversion();
  // For "<12>ab" close is 3: the two characters from index 1 give 12, and erasing four leaves
  // "ab". An empty "<>" throws, before anything is erased.
  const ObjectHolder size = m_sizePolicy.FromString(remaining->substr(1, close - 1));
  remaining->erase(0, close + 1);
  return size.Get<UInt32>();
}

}  // namespace Detail

}  // namespace ObxPref
