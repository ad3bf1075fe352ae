#include "engine/foundation/databinding/automatic_data_sources.h"
#include "engine/foundation/diagnostics/alerts.h"

#include <cmath>
#include <cstdio>

#include "engine/foundation/databinding/tokenizer.h"

namespace Ombrix::Tinvolo::DataBinding {

namespace {

using Ombrix::Tinvolo::Utility::String::Tokenizer;

// The 16.16 value of a float default: f * 65536 + 0.5, truncated toward zero. A value outside the
// 32-bit range does not convert.
SInt32 FixedFromText(const std::wstring& text) {
  const double scaled = static_cast<double>(ObxPref::FromString<float>(text)) * 65536.0 + 0.5;
  if (!(scaled > -2147483649.0 && scaled < 2147483648.0)) throw ObxPref::Detail::BadConversion();
  return static_cast<SInt32>(scaled);
}

}  // namespace

AutomaticDataSources* AutomaticDataSources::instance() {
  // Never destroyed: sources that end at program exit still leave its set.
  static AutomaticDataSources* const mpInstance = new AutomaticDataSources();
  return mpInstance;
}

bool AutomaticDataSources::isAutomatic(const std::string& description) const {
  return description.find("automatic") != std::string::npos;
}

bool AutomaticDataSources::getName(const std::string& description, std::string& name) const {
  return Tokenizer<char>::getToken(description, ">", '=', name);
}

bool AutomaticDataSources::getType(const std::string& description, std::wstring& type) const {
  return Tokenizer<wchar_t>::getToken(mb_to_w(description), L"<", L'>', type);
}

bool AutomaticDataSources::getDefault(const std::string& description, std::wstring& defaultText) const {
  return Tokenizer<wchar_t>::getToken(mb_to_w(description), L"=", L';', defaultText);
}

IDataSource* AutomaticDataSources::create(const std::string& description) {
  if (!isAutomatic(description)) return nullptr;
  std::string name;
  if (!getName(description, name)) return nullptr;
  // An existing source of that name wins.
  if (IDataSource* existing = DataSourceRegistry::instance()->find(name)) return existing;
  std::wstring type;
  std::wstring defaultText;
  if (!getType(description, type) || !getDefault(description, defaultText)) return nullptr;
  try {
    return create(name, type, defaultText);
  } catch (const ObxPref::Detail::BadConversion&) {
    // A bad default is the caller's text, not a reason to end the painting: report it and make nothing.
    char line[512];
    std::snprintf(line, sizeof line, "automatic data source \"%s\": the default \"%s\" is no %s value, in %s @ %s[%d]",
                  name.c_str(), w_to_utf8(defaultText).c_str(), w_to_utf8(type).c_str(), "automatic_data_sources.cpp",
                  __func__, __LINE__);
    error(line);
    return nullptr;
  }
}

IDataSource* AutomaticDataSources::create(const std::string& name, const std::wstring& type,
                                          const std::wstring& defaultText) {
  if (type == L"bool") return new AutomaticDataSource<bool>(name, ObxPref::FromString<bool>(defaultText), &sources);
  if (type == L"long") return new AutomaticDataSource<SInt32>(name, ObxPref::FromString<SInt32>(defaultText), &sources);
  if (type == L"float") return new AutomaticDataSource<float>(name, ObxPref::FromString<float>(defaultText), &sources);
  if (type == L"Fixed") return new AutomaticDataSource<SInt32>(name, FixedFromText(defaultText), &sources);
  return nullptr;
}

}  // namespace Ombrix::Tinvolo::DataBinding
