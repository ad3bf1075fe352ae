/*
 * Turns data source names into XPath keys and moves list values between those keys and an XML
 * document. Instance finds or makes the serializer for a file name, and its constructor opens the
 * document. Read and Write then get their key from CheckedKey, which reports an unusable name, and
 * do nothing further when the key is empty. Flush asks the document to save itself; as serializers
 * are kept for the whole process, saving should not be left to the destructor.
 */
#include "engine/foundation/databinding/data_source_serializer.h"

#include "engine/foundation/diagnostics/alerts.h"
#include "engine/foundation/services/contents_manager.h"

namespace Ombrix::Tinvolo::DataBinding {

namespace {

// The user preferences: their content type, the platform asked for and the domain they live in.
constexpr ContentType kUserPrefsType = static_cast<ContentType>(23);
constexpr PlatformType kAnyPlatform = static_cast<PlatformType>(0);
constexpr ContentDomain kUserPrefsDomain = static_cast<ContentDomain>(3);

}  // namespace

// A latch: Validate asks again while this is false, but once it is true the preferences are not
// consulted any more.
bool DataSourceSerializer::m_valid = false;

std::map<std::wstring, DataSourceSerializer*>& DataSourceSerializer::Instances() {
  static auto* const instances = new std::map<std::wstring, DataSourceSerializer*>();
  return *instances;
}

DataSourceSerializer* DataSourceSerializer::Instance(std::wstring fileName) {
  _InitFileName(fileName);
  // For a new file name operator[] inserts a null pointer, and assigning through the reference
  // fills that same slot. References into a std::map survive later insertions.
  DataSourceSerializer*& serializer = Instances()[fileName];
  if (!serializer) serializer = new DataSourceSerializer(fileName);
  return serializer;
}

void DataSourceSerializer::_InitFileName(std::wstring& fileName) {
  if (!fileName.empty()) return;
  ContentsManager* contents = ContentsManager::GetInstance();
  const TKdStringUTF8 defaultName = contents->GetDefaultFileName(kUserPrefsType, kAnyPlatform);
  (void)contents->GetUserPrefs()->Open(defaultName, kUserPrefsDomain, 0, false);
}

bool DataSourceSerializer::Validate() {
  if (!m_valid) m_valid = ContentsManager::GetInstance()->GetUserPrefs()->Validate();
  return m_valid;
}

std::wstring DataSourceSerializer::BuildKey(const wchar_t* dataSourceName) {
  if (!dataSourceName) return std::wstring();
  const std::wstring name(dataSourceName);
  // The name sits between apostrophes in an XPath expression, which has no escape for quotes.
  if (name.find_first_of(L"'\"") != std::wstring::npos) return std::wstring();
  // For example, "enable-cut" gives /preferences/datasource[@name='enable-cut'].
  return L"/preferences/datasource[@name='" + name + L"']";
}

std::wstring DataSourceSerializer::CheckedKey(const wchar_t* dataSourceName) {
  std::wstring key = BuildKey(dataSourceName);
  if (key.empty())
    error(("the data source name \"" + (dataSourceName ? w_to_utf8(dataSourceName) : std::string()) +
           "\" cannot be stored in the preferences: it is empty or holds a quote")
              .c_str());
  // A refused name still returns normally, with an empty key, so each caller has to test for that
  // before touching the document.
  return key;
}

bool DataSourceSerializer::Read(const wchar_t* dataSourceName, PromiseList& value) {
  const std::wstring key = CheckedKey(dataSourceName);
  if (key.empty() || !m_file || !m_file->Exists(key.c_str())) return false;
  bool found = false;
  // The child name must match the "listElement" that Write passes to SetSequence, or stored lists
  // would not be found again.
  value = m_file->GetSequence<PromiseList::value_type>((key + L"/listElement").c_str(), &found);
  return found;
}

void DataSourceSerializer::Write(const wchar_t* dataSourceName, const PromiseList& value) {
  const std::wstring key = CheckedKey(dataSourceName);
  if (!key.empty() && m_file) m_file->SetSequence(key.c_str(), value, L"listElement");
}

bool DataSourceSerializer::Flush() { return m_file ? m_file->Save(m_fileName.c_str()) : false; }

DataSourceSerializer::DataSourceSerializer(std::wstring fileName) : m_fileName(std::move(fileName)) {
  _InitFileName(m_fileName);
  // Made in the body because m_file is declared before m_fileName: in the initialiser list it
  // would be built from a name not yet constructed.
  m_file = std::make_unique<Obx::XmlFile>(m_fileName.c_str());
}

DataSourceSerializer::~DataSourceSerializer() { Flush(); }

}  // namespace Ombrix::Tinvolo::DataBinding
