// Typed observable values.
//
// TypedDataSource<T> holds a value and two listener sets (change and has-changed) and tells the
// listeners after every change. DataSource<T> adds a name, under which the source registers itself
// in the DataSourceRegistry, and persistence through the DataSourceSerializer. The value types in use
// are bool, short, SInt32, UInt32, float, TKdStringUTF8, std::wstring and a list of picture promises.
//
// Notification rules:
//   - setValue stores and notifies only when the new value counts as a change (!=); a float NaN on
//     either side always counts, so NaN notifies every time;
//   - listeners are told in ascending order of their addresses, change listeners first;
//   - a listener may register or unregister listeners (itself included), or end the source, from
//     inside onSourceChanged: the walk goes over a copy of each set, skips listeners that left it
//     meanwhile and stops when the source ends.
#pragma once

#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/foundation/databinding/data_source_interfaces.h"
#include "engine/foundation/databinding/data_source_registry.h"
#include "engine/foundation/databinding/data_source_serializer.h"
#include "engine/foundation/panels/native_picture.h"
#include "engine/foundation/prefs/pref_conversion.h"
#include "engine/foundation/strings/kd_string.h"

namespace Ombrix::Tinvolo::DataBinding {

template <class T>
class TypedDataSource : public virtual IDataSource {
 public:
  TypedDataSource() = default;
  explicit TypedDataSource(const T& v) { construct(v); }
  TypedDataSource(const TypedDataSource&) = delete;
  // Unbinds and forgets every listener; a notification running on this source stops.
  ~TypedDataSource() override {
    TypedDataSource::removeNotify();
    for (NotifyFrame* frame = notifyFrames; frame; frame = frame->outer) frame->sourceGone = true;
  }

  // Stores the value without telling anybody.
  void construct(const T& v) { value = v; }

  // Stores the value and notifies when it counts as a change; an equal value does nothing.
  void setValue(const T& v) {
    if (!(value != v)) return;
    value = v;
    notify();
  }
  const T& getValue() const { return value; }
  operator T() const { return value; }

  void registerForChangeNotifications(IDataListener* listener, bool notifyNow) override {
    registerIn(changeListeners, listener, notifyNow);
  }
  void unregisterForChangeNotifications(IDataListener* listener) override {
    if (!listener) return;
    if (listener->boundDataSource() == static_cast<IDataSource*>(this)) listener->setDataSource(nullptr);
    if (changeListeners.erase(listener) && !hasChangedListeners.count(listener)) listener->noteReleasedBy(this);
  }
  void registerForHasChangedNotifications(IDataListener* listener, bool notifyNow) override {
    registerIn(hasChangedListeners, listener, notifyNow);
  }
  void notify() const override {
    NotifyFrame frame(notifyFrames);
    notifySet(changeListeners, frame);
    if (!frame.sourceGone) notifySet(hasChangedListeners, frame);
  }

  // Unbinds every listener bound to this source and empties both sets; nobody is told.
  virtual void removeNotify() {
    std::set<IDataListener*> change;
    std::set<IDataListener*> hasChanged;
    change.swap(changeListeners);
    hasChanged.swap(hasChangedListeners);
    for (const std::set<IDataListener*>* set : {&change, &hasChanged}) {
      for (IDataListener* listener : *set) {
        listener->noteReleasedBy(this);
        if (listener->boundDataSource() == static_cast<IDataSource*>(this)) listener->setDataSource(nullptr);
      }
    }
  }

  virtual TypedDataSource& operator=(const T& v) {
    setValue(v);
    return *this;
  }
  // Copies the other's value only: listeners, name and flags stay.
  virtual TypedDataSource& operator=(const TypedDataSource& other) {
    setValue(other.value);
    return *this;
  }

  // Direct access to a held list of picture promises; a change made through it reaches no listener
  // until someone calls notify.
  T* operator->() requires std::is_same_v<T, std::vector<Ombrix::Tinvolo::Utility::NativePicturePromise>> {
    return &value;
  }

  bool isChangeListener(const IDataListener* listener) const {
    return changeListeners.count(const_cast<IDataListener*>(listener)) != 0;
  }
  bool isHasChangedListener(const IDataListener* listener) const {
    return hasChangedListeners.count(const_cast<IDataListener*>(listener)) != 0;
  }
  std::size_t changeListenerCount() const { return changeListeners.size(); }

 protected:
  void dropListener(IDataListener* listener) override {
    changeListeners.erase(listener);
    hasChangedListeners.erase(listener);
  }

 private:
  // One per notify running on this source, innermost first, so that the source's end can stop them.
  struct NotifyFrame {
    explicit NotifyFrame(NotifyFrame*& head) : head(head), outer(head) { head = this; }
    ~NotifyFrame() {
      if (!sourceGone) head = outer;
    }
    NotifyFrame*& head;
    NotifyFrame* outer;
    bool sourceGone = false;
  };

  void registerIn(std::set<IDataListener*>& set, IDataListener* listener, bool notifyNow) {
    if (!listener) return;
    listener->setDataSource(this);
    if (set.insert(listener).second) listener->noteHeldBy(this);
    if (notifyNow) listener->onSourceChanged(this);
  }

  void notifySet(const std::set<IDataListener*>& set, const NotifyFrame& frame) const {
    if (set.empty()) return;
    const std::vector<IDataListener*> snapshot(set.begin(), set.end());
    for (IDataListener* listener : snapshot) {
      if (frame.sourceGone) return;
      if (set.count(listener)) listener->onSourceChanged(this);
    }
  }

  T value{};
  std::set<IDataListener*> changeListeners;
  std::set<IDataListener*> hasChangedListeners;
  mutable NotifyFrame* notifyFrames = nullptr;
};

template <class T>
class DataSource : public IDataSourceSerializable, public TypedDataSource<T> {
 public:
  // A source registered under name (when it is not empty), holding defaultValue.
  DataSource(const std::string& sourceName, const T& defaultValue, bool isPersistent) : persistent(isPersistent) {
    construct(sourceName, defaultValue);
  }
  // An unnamed, unregistered, non-persistent source.
  explicit DataSource(const T& defaultValue) { construct(std::string(), defaultValue); }
  DataSource(const DataSource&) = delete;
  ~DataSource() override {
    if (!finalized) DataSource::finalize();
  }

  // Stores the value and, for a name, registers the source (which initialises it at once when the
  // registry is already initialised).
  void construct(const std::string& sourceName, const T& v) {
    TypedDataSource<T>::construct(v);
    if (!sourceName.empty()) {
      name = sourceName;
      DataSourceRegistry::instance()->add(this);
    }
  }

  const std::string& getName() const override { return name; }

  // A persistent source takes the value stored for its name, when there is one.
  void initialize() override {
    if (!persistent) return;
    DataSourceSerializer* serializer = DataSourceSerializer::Instance(std::wstring());
    T stored = this->getValue();
    if (serializer->Read(utf8_to_w(name).c_str(), stored)) this->setValue(stored);
  }

  // Leaves the registry, unbinds every listener and, when writing is allowed, stores a persistent
  // source's value.
  void finalize() override {
    if (!name.empty()) DataSourceRegistry::instance()->remove(this);
    this->removeNotify();
    if (persistent && DataSourceSerializer::Validate())
      DataSourceSerializer::Instance(std::wstring())->Write(utf8_to_w(name).c_str(), this->getValue());
    finalized = true;
  }

  void toString(std::wstring& text) const override { text = ObxPref::ToString<T>(this->getValue()); }
  // Converts first (throwing BadConversion for a text that does not convert), then stores.
  void fromString(const std::wstring& text) override { this->setValue(ObxPref::FromString<T>(text)); }

  using TypedDataSource<T>::operator=;
  DataSource& operator=(const T& v) override {
    this->setValue(v);
    return *this;
  }
  DataSource& operator=(const DataSource& other) {
    this->setValue(other.getValue());
    return *this;
  }

  bool isPersistent() const { return persistent; }
  bool isFinalized() const { return finalized; }

 private:
  std::string name;
  bool persistent = false;
  bool finalized = false;
};

}  // namespace Ombrix::Tinvolo::DataBinding
