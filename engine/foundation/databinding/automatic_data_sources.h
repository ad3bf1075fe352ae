// Data sources made on demand from their own description.
//
// A name that contains "automatic" is read as a description "automatic<type>name=default;": the
// registry, asked for such a name that it does not hold, has AutomaticDataSources make a source of
// that type holding the default, registered under the plain name. The source lives while it is
// listened to and deletes itself when its last change listener leaves.
//
//   type    source                    value
//   bool    AutomaticDataSource<bool>    the default read as a bool
//   long    AutomaticDataSource<SInt32>  the default read as a 32-bit integer
//   float   AutomaticDataSource<float>   the default read as a float
//   Fixed   AutomaticDataSource<SInt32>  the default read as a float, as 16.16: trunc(f * 65536.0 + 0.5)
#pragma once

#include <set>
#include <string>

#include "engine/foundation/databinding/data_source.h"
#include "engine/foundation/types.h"

namespace Ombrix::Tinvolo::DataBinding {

class AutomaticDataSources {
 public:
  static AutomaticDataSources* instance();

  bool isAutomatic(const std::string& description) const;
  bool getName(const std::string& description, std::string& name) const;
  bool getType(const std::string& description, std::wstring& type) const;
  bool getDefault(const std::string& description, std::wstring& defaultText) const;

  // The source the description stands for: an existing source of its name, or a new one; null when the
  // text is no complete description, names an unknown type or holds a default that does not
  // convert (the last is reported on the error stream).
  IDataSource* create(const std::string& description);
  // A new source of the type; null for a type outside the table. Throws ObxPref::Detail::BadConversion
  // when the default does not convert.
  IDataSource* create(const std::string& name, const std::wstring& type, const std::wstring& defaultText);

  // The live automatic sources.
  const std::set<IDataSource*>& liveSources() const { return sources; }

 private:
  AutomaticDataSources() = default;

  std::set<IDataSource*> sources;
};

template <class T>
class AutomaticDataSource : public DataSource<T> {
 public:
  // Registers under name (not persistent) and joins the owner set.
  AutomaticDataSource(const std::string& name, const T& v, std::set<IDataSource*>* ownerSet)
      : DataSource<T>(name, v, false), owner(ownerSet) {
    owner->insert(this);
  }
  AutomaticDataSource(const AutomaticDataSource&) = delete;
  AutomaticDataSource& operator=(const AutomaticDataSource&) = delete;
  using DataSource<T>::operator=;
  ~AutomaticDataSource() override {
    dying = true;
    owner->erase(static_cast<IDataSource*>(this));
  }

  void registerForChangeNotifications(IDataListener* listener, bool notifyNow) override {
    TypedDataSource<T>::registerForChangeNotifications(listener, notifyNow);
    count = static_cast<SInt32>(this->changeListenerCount());
  }
  void unregisterForChangeNotifications(IDataListener* listener) override {
    const bool wasListening = this->isChangeListener(listener);
    TypedDataSource<T>::unregisterForChangeNotifications(listener);
    leftBy(wasListening);
  }

  SInt32 listenerCount() const { return count; }

 private:
  void dropListener(IDataListener* listener) override {
    const bool wasListening = this->isChangeListener(listener);
    TypedDataSource<T>::dropListener(listener);
    leftBy(wasListening);
  }

  // The source goes when its last change listener has left.
  void leftBy(bool wasListening) {
    count = static_cast<SInt32>(this->changeListenerCount());
    if (wasListening && count == 0 && !dying) delete this;
  }

  // Distinct change listeners: registering one listener twice counts it once.
  SInt32 count = 0;
  std::set<IDataSource*>* owner;
  bool dying = false;
};

}  // namespace Ombrix::Tinvolo::DataBinding
