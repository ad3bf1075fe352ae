// The sketchbook: a book of sketch pages with page thumbnails kept in a database file. In this system it
// is an inert shell: its storage answers every request with false, null or an empty value, it makes no
// thumbnails, and it is made only when the feature "Sketchbook" is on, which it is not. Only the static
// "more-than-one-sketchbook-page" source exists at run time.
#pragma once

#include <string>
#include <vector>

#include "engine/foundation/databinding/data_source.h"
#include "engine/foundation/panels/native_picture.h"
#include "engine/foundation/strings/kd_string.h"
#include "engine/foundation/types.h"

class canvas;

// The database handle of the storage; it opens nothing.
class CppSQLite3DBUnicode {
 public:
  CppSQLite3DBUnicode() {}
  ~CppSQLite3DBUnicode() {}
};

namespace Ombrix::Tinvolo::Sketcher {

// The thumbnails of the pages (unnamed).
class SketchPages : public DataBinding::DataSource<std::vector<Utility::NativePicturePromise>> {
 public:
  SketchPages() : DataSource(std::vector<Utility::NativePicturePromise>()) {}
};

// The name of the current page (unnamed).
class SketchPage : public DataBinding::DataSource<TKdStringUTF8> {
 public:
  SketchPage() : DataSource(TKdStringUTF8()) {}
};

// Whether the book has more than one page: a named source that also listens (and ignores what it hears).
class SketchPageMoreThanOne : public DataBinding::DataSource<bool>, public DataBinding::IDataListener {
 public:
  explicit SketchPageMoreThanOne(const std::string& name) : DataSource(name, false, false) {}
  void onSourceChanged(const DataBinding::IDataSource* source) override;

  void* extra = nullptr;
};

// The storage-independent part of a book: its location, URL, pages and current page. A page's
// thumbnail is read from the storage T.
template <class T>
class ISketchbookIO : public Utility::NativePicturePromiseKeeper {
 public:
  explicit ISketchbookIO(const std::wstring& bookLocation) : location(bookLocation) {}

  // The stored preview of the page named by the key.
  Utility::NativePicture* createPicture(const std::wstring& key) override {
    return static_cast<T*>(this)->readPreview(TKdStringUTF8(key));
  }

  std::wstring location;
  std::wstring bookURL;
  SketchPages pages;
  SketchPage currentPage;
};

// The database storage of a book; nothing is stored or read in this system.
class SketchbookSQLiteIO : public ISketchbookIO<SketchbookSQLiteIO> {
 public:
  explicit SketchbookSQLiteIO(const std::wstring& bookLocation) : ISketchbookIO(bookLocation) {}

  // "0".
  virtual TKdStringUTF8 getFreePageName();
  virtual bool saveSketchbook();
  virtual bool loadSketchbook();
  virtual bool saveBookToLocation(const std::wstring& path);
  virtual void savePage(canvas* page, const TKdStringUTF8& pageName, bool flag);
  virtual bool writePreview(canvas* page, const TKdStringUTF8& pageName, bool flag);
  virtual void updateCurrentThumbnail(const TKdStringUTF8& pageName, bool flag);
  virtual void createSketchbook(const std::wstring& path, SketchbookSQLiteIO* source);
  virtual canvas* readPage(const TKdStringUTF8& pageName);
  virtual Utility::NativePicture* readPreview(const TKdStringUTF8& pageName);
  virtual void deletePage(const TKdStringUTF8& pageName);
  virtual bool validatePath(const std::wstring& path);
  virtual void finalizeIO();
  virtual void copyFrom(const SketchbookSQLiteIO& other);
  virtual std::wstring getBookURL() const;
  virtual std::wstring getBookName() const;
  virtual canvas* allocatePageByIndex(unsigned index);

  std::wstring bookName;
  CppSQLite3DBUnicode database;
};

class Sketchbook : public SketchbookSQLiteIO {
 public:
  // Saves the book whenever the thumbnail list changes.
  class SketchbookListBinding : public DataBinding::IDataListener {
   public:
    // Registers with "sketchbook-thumbnails-image-source" when that source exists.
    explicit SketchbookListBinding(Sketchbook& owner);
    void onSourceChanged(const DataBinding::IDataSource* source) override;

    Sketchbook* book;
  };

  // Made on the first call and destroyed at process exit.
  static Sketchbook& getInstance();
  // Prepares the book for the start-up choice; always succeeds.
  static bool initInstance(short atLaunch);
  // Saves the current book; nothing is saved in this system.
  static void saveBook(bool flag);

  explicit Sketchbook(bool flag);

  void delayImportPages();
  // The display name of a page: empty.
  std::wstring getPageName(const TKdStringUTF8& pageName);
  std::wstring getReadableString(const std::wstring& key) override;

  SInt32 values[2] = {0, 0};
  std::vector<TKdStringUTF8> pageNames;
  SketchbookListBinding listBinding;
};

}  // namespace Ombrix::Tinvolo::Sketcher

// The file extension of sketchbooks: empty.
std::wstring getSketchPadExtension();

// The static "more-than-one-sketchbook-page" source.
extern Ombrix::Tinvolo::Sketcher::SketchPageMoreThanOne sMoreThanOnePage;
