// The interfaces of observable values and of those who watch them.
//
//   IDataSource               an observable value: listeners register, the source notifies them
//   INamedDataSource          adds a name and the initialise / finalise steps (what the registry holds)
//   IDataSourceSerializable   adds the value's text form
//   IDataListener             base of every listener; remembers the source it is bound to
//
// A listener and the sources that hold it stay consistent from both sides: a source unbinds and
// forgets its listeners when it ends, and a listener withdraws itself from every source that still
// holds it, in either of its sets, when it ends.
#pragma once

#include <string>
#include <vector>

namespace Ombrix::Tinvolo::DataBinding {

class IDataListener;

class IDataSource {
 public:
  virtual ~IDataSource() = default;
  // Binds the listener to this source, adds it to the change set and, with notifyNow, tells it at once.
  virtual void registerForChangeNotifications(IDataListener* listener, bool notifyNow) = 0;
  // Unbinds the listener when it is bound here and drops it from the change set.
  virtual void unregisterForChangeNotifications(IDataListener* listener) = 0;
  // As registerForChangeNotifications, for the has-changed set.
  virtual void registerForHasChangedNotifications(IDataListener* listener, bool notifyNow) = 0;
  // Tells every change listener, then every has-changed listener.
  virtual void notify() const = 0;

 private:
  friend class IDataListener;
  // Drops the listener from both sets without telling anybody; used when the listener ends.
  virtual void dropListener(IDataListener* listener) = 0;
};

class INamedDataSource : public virtual IDataSource {
 public:
  virtual const std::string& getName() const = 0;
  virtual void initialize() = 0;
  virtual void finalize() = 0;
};

class IDataSourceSerializable : public INamedDataSource {
 public:
  virtual void toString(std::wstring& text) const = 0;
  virtual void fromString(const std::wstring& text) = 0;
};

// Receives the sources a listener hands out through enumDataSources.
class IDataSourceCollection {
 public:
  virtual ~IDataSourceCollection() = default;
  virtual void add(IDataSource* source) = 0;
};

class IDataListener {
 public:
  IDataListener() = default;
  IDataListener(const IDataListener&) = delete;
  IDataListener& operator=(const IDataListener&) = delete;
  // Unregisters from the bound source, then withdraws from every other source still holding it.
  virtual ~IDataListener();

  // Hands the bound source (possibly null) to the collection, when there is one.
  virtual void enumDataSources(IDataSourceCollection* collection);
  virtual IDataSource* getDataSource() { return boundSource; }
  // Sets the bound source (null unbinds); nothing else.
  virtual void setDataSource(IDataSource* source) { boundSource = source; }
  virtual void onSourceChanged(const IDataSource* source) = 0;

  // The bound source, whatever a derived class's getDataSource answers.
  IDataSource* boundDataSource() const { return boundSource; }
  // Whether some source holds this listener in one of its sets.
  bool isHeldBy(const IDataSource* source) const;

 private:
  template <class T>
  friend class TypedDataSource;

  // Kept by the sources: each source that holds this listener in either of its sets, once.
  void noteHeldBy(IDataSource* source);
  void noteReleasedBy(IDataSource* source);

  IDataSource* boundSource = nullptr;
  std::vector<IDataSource*> holders;
};

}  // namespace Ombrix::Tinvolo::DataBinding
