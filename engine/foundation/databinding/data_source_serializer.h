// The go-between of persistent data sources and the user preference file.
//
// On this platform the user-preferences file never validates, so nothing is ever written, and the
// serializer of the default (empty) file name reads from no file: every Read reports "not found" and
// persistent sources keep their defaults.
#pragma once

#include <string>

namespace Ombrix::Tinvolo::DataBinding {

class DataSourceSerializer {
 public:
  // The serializer of the file name, made on first request and kept for the rest of the process.
  static DataSourceSerializer* Instance(std::wstring fileName);
  // Whether writing is allowed: false on this platform.
  static bool Validate();

  // The value stored for the data source of that name; false, leaving value as it is, when none is.
  template <class T>
  bool Read(const wchar_t* dataSourceName, T& value) {
    (void)dataSourceName;
    (void)value;
    return false;
  }
  // Stores the value for the data source of that name.
  template <class T>
  void Write(const wchar_t* dataSourceName, const T& value) {
    (void)dataSourceName;
    (void)value;
  }
  // Saves the file; false when there is no file.
  bool Flush();

  virtual ~DataSourceSerializer();

 private:
  explicit DataSourceSerializer(std::wstring fileName);

  std::wstring m_fileName;
};

}  // namespace Ombrix::Tinvolo::DataBinding
