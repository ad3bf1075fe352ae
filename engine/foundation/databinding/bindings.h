// Listeners that tie a data source to an owner object.
//
//   ReflectBinding<O>        calls a member function of the owner whenever the source changes
//   AttributeBinding<T, O>   also copies the source's value into a variable of type T first
//   FireUpOnes<T>            a start-up object that builds one T (and so its bindings) when run
//
// A binding is bound once, right after construction. Binding it again first withdraws it from the
// source it was bound to, so it never stays behind in a source it no longer follows.
#pragma once

#include <string>

#include "engine/foundation/databinding/data_source.h"
#include "engine/foundation/databinding/data_source_registry.h"
#include "engine/foundation/databinding/tokenizer.h"

namespace Ombrix::Tinvolo::DataBinding {

template <class O>
class ReflectBinding : public IDataListener {
 public:
  using Handler = void (O::*)(const IDataSource* source);

  ReflectBinding() = default;

  // Keeps owner and handler; false for a null source, otherwise registers with it (telling the
  // binding at once when notifyNow is set) and answers true.
  bool bind(IDataSource* source, O* owner, Handler handler, bool notifyNow) {
    mTarget = owner;
    mHandler = handler;
    if (!source) return false;
    IDataSource* earlier = boundDataSource();
    if (earlier && earlier != source && isHeldBy(earlier)) earlier->unregisterForChangeNotifications(this);
    source->registerForChangeNotifications(this, notifyNow);
    return true;
  }

  void onSourceChanged(const IDataSource* source) override {
    if (mTarget && mHandler) (mTarget->*mHandler)(source);
  }

 protected:
  O* mTarget = nullptr;
  Handler mHandler = nullptr;
};

template <class T, class O>
class AttributeBinding : public ReflectBinding<O> {
 public:
  using typename ReflectBinding<O>::Handler;

  AttributeBinding() = default;

  // Whether the text carries the tag "data-source:".
  static bool isTaggedDataSource(const std::string& description) {
    return description.find("data-source:") != std::string::npos;
  }

  // Binds to the source that the description names: the token between "data-source:" and the
  // next ';' when tagged, otherwise the whole text (which may describe an automatic source). The
  // variable is kept even when binding fails; on success it holds the source's value before bind
  // returns, and the handler has run once.
  bool bind(const std::string& description, T* attribute, O* owner, Handler handler) {
    mAttribute = attribute;
    std::string name = description;
    if (isTaggedDataSource(description))
      Utility::String::Tokenizer<char>::getToken(description, "data-source:", ';', name);
    IDataSource* source = DataSourceRegistry::instance()->find(name);
    if (!ReflectBinding<O>::bind(source, owner, handler, true)) return false;
    mDataSourceName = name;
    return true;
  }

  // The source registered under the bound name when it holds a T, else null.
  TypedDataSource<T>* getDataSource() override {
    return dynamic_cast<TypedDataSource<T>*>(DataSourceRegistry::instance()->find(mDataSourceName));
  }

  void onSourceChanged(const IDataSource* source) override {
    if (const auto* typed = dynamic_cast<const TypedDataSource<T>*>(source); typed && mAttribute)
      *mAttribute = typed->getValue();
    ReflectBinding<O>::onSourceChanged(source);
  }

  const std::string& dataSourceName() const { return mDataSourceName; }

 private:
  T* mAttribute = nullptr;
  std::string mDataSourceName;
};

template <class T>
class FireUpOnes : public GeneralInitializer {
 public:
  FireUpOnes() { GeneralInitializer::Add(this); }
  // Builds one T and lets it go at once, so that its constructor's sources and bindings come about.
  void OnInitialize() const override { T once; }
};

}  // namespace Ombrix::Tinvolo::DataBinding
