// The go-between of persistent data sources and a preference file.
//
// One serializer per file name, each holding the file's document (Obx::XmlFile). The data source named N
// is stored in the element /preferences/datasource[@name='N'], its value's text form as the element's
// text, a list as one "listElement" child per item. Names holding a quote cannot be put in a key: they
// are refused and reported.
//
// Data sources ask for the serializer of the empty file name. That name stays empty (the user preferences'
// data file opens nothing on this platform), so its document starts empty, every Read reports "not found"
// and persistent sources keep their defaults. Validate is false, so sources never write either.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/panels/native_picture.h"
#include "engine/foundation/prefs/xml_file.h"

namespace Ombrix::Tinvolo::DataBinding {

class DataSourceSerializer {
 public:
  using PromiseList = std::vector<Ombrix::Tinvolo::Utility::NativePicturePromise>;

  // The serializer of the file name, made on first request and kept for the rest of the process.
  static DataSourceSerializer* Instance(std::wstring fileName);
  // Whether writing is allowed: the user preferences' data file validates. Asked again while false.
  static bool Validate();

  // The key of the data source's element; empty for a null name or one holding a quote.
  static std::wstring BuildKey(const wchar_t* dataSourceName);

  // The value stored for the data source: true when found. value is set in every case, to T() when
  // nothing usable is stored.
  template <class T>
  bool Read(const wchar_t* dataSourceName, T& value) {
    const std::wstring key = CheckedKey(dataSourceName);
    bool found = false;
    value = key.empty() || !m_file ? T() : m_file->Get<T>(key.c_str(), &found);
    return found;
  }
  // A list: false, leaving the list as it is, when the source has no element; otherwise the list holds
  // the items read and the answer says whether all of them were.
  bool Read(const wchar_t* dataSourceName, PromiseList& value);

  // Stores the value for the data source.
  template <class T>
  void Write(const wchar_t* dataSourceName, const T& value) {
    const std::wstring key = CheckedKey(dataSourceName);
    if (!key.empty() && m_file) m_file->Set<T>(key.c_str(), value);
  }
  // A list: one "listElement" child per item, replacing the element's children.
  void Write(const wchar_t* dataSourceName, const PromiseList& value);

  // Saves the file to its name. False when there is no file or it could not be written.
  bool Flush();

  virtual ~DataSourceSerializer();

 protected:
  explicit DataSourceSerializer(std::wstring fileName);

  // Resolves the name a serializer uses. The default name (empty) stays empty: the user preferences'
  // data file is asked to open "UserPrefs.xml" and opens nothing on this platform.
  static void _InitFileName(std::wstring& fileName);

  // The serializers by file name (the field of instances). Never destroyed, so sources finalised at
  // program exit still reach it.
  static std::map<std::wstring, DataSourceSerializer*>& Instances();
  // The cached answer of Validate: turns true at most once.
  static bool m_valid;

 private:
  // BuildKey, reporting a name that cannot be used.
  static std::wstring CheckedKey(const wchar_t* dataSourceName);

  std::unique_ptr<Obx::XmlFile> m_file;
  std::wstring m_fileName;
};

}  // namespace Ombrix::Tinvolo::DataBinding
