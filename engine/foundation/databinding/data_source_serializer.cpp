#include "engine/foundation/databinding/data_source_serializer.h"

#include <map>

namespace Ombrix::Tinvolo::DataBinding {

DataSourceSerializer* DataSourceSerializer::Instance(std::wstring fileName) {
  // Kept past static destruction: persistent sources finalised at program exit still reach it.
  static auto* const instances = new std::map<std::wstring, DataSourceSerializer*>();
  DataSourceSerializer*& serializer = (*instances)[fileName];
  if (!serializer) serializer = new DataSourceSerializer(fileName);
  return serializer;
}

bool DataSourceSerializer::Validate() { return false; }

bool DataSourceSerializer::Flush() { return false; }

DataSourceSerializer::DataSourceSerializer(std::wstring fileName) : m_fileName(std::move(fileName)) {}

DataSourceSerializer::~DataSourceSerializer() { Flush(); }

}  // namespace Ombrix::Tinvolo::DataBinding
