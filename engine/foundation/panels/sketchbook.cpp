/*
 * Answers the storage calls of a sketchbook with fixed values and ties a single Sketchbook object
 * to the thumbnail source. A change of that source reaches the listener inside the book, which
 * calls the static saveBook, and that does nothing. Page names take a similar path:
 * getReadableString passes through getPageName and comes back empty.
 */
#include "engine/foundation/panels/sketchbook.h"

#include "engine/foundation/databinding/data_source_names.h"
#include "engine/foundation/databinding/data_source_registry.h"

namespace Ombrix::Tinvolo::Sketcher {

void SketchPageMoreThanOne::onSourceChanged(const DataBinding::IDataSource*) {}

// ---- SketchbookSQLiteIO ----

TKdStringUTF8 SketchbookSQLiteIO::getFreePageName() { return TKdStringUTF8("0"); }
bool SketchbookSQLiteIO::saveSketchbook() { return false; }
bool SketchbookSQLiteIO::loadSketchbook() { return false; }
bool SketchbookSQLiteIO::saveBookToLocation(const std::wstring&) { return false; }
void SketchbookSQLiteIO::savePage(canvas*, const TKdStringUTF8&, bool) {}
bool SketchbookSQLiteIO::writePreview(canvas*, const TKdStringUTF8&, bool) { return false; }
void SketchbookSQLiteIO::updateCurrentThumbnail(const TKdStringUTF8&, bool) {}
void SketchbookSQLiteIO::createSketchbook(const std::wstring&, SketchbookSQLiteIO*) {}
canvas* SketchbookSQLiteIO::readPage(const TKdStringUTF8&) { return nullptr; }
// The base template's createPicture forwards to this method, so a thumbnail promise kept by the
// book gets null for its key.
Utility::NativePicture* SketchbookSQLiteIO::readPreview(const TKdStringUTF8&) { return nullptr; }
void SketchbookSQLiteIO::deletePage(const TKdStringUTF8&) {}
bool SketchbookSQLiteIO::validatePath(const std::wstring&) { return false; }
void SketchbookSQLiteIO::finalizeIO() {}
void SketchbookSQLiteIO::copyFrom(const SketchbookSQLiteIO&) {}
std::wstring SketchbookSQLiteIO::getBookURL() const { return bookURL; }
std::wstring SketchbookSQLiteIO::getBookName() const { return bookName; }
canvas* SketchbookSQLiteIO::allocatePageByIndex(unsigned) { return nullptr; }

// ---- Sketchbook ----

Sketchbook::SketchbookListBinding::SketchbookListBinding(Sketchbook& owner) : book(&owner) {
  // The source is looked up only once, here. If it is not registered by the time the book is
  // built, the binding stays unconnected, as nothing retries later.
  DataBinding::IDataSource* source =
      DataBinding::DataSourceRegistry::instance()->find(DataBinding::DataSourceNames::kSketchbookPagesThumbnailSource);
  if (source) source->registerForChangeNotifications(this, true);
}

// Since saveBook is static and uses no instance, a notification does not depend on the Sketchbook
// being fully constructed, nor does it call getInstance again.
void Sketchbook::SketchbookListBinding::onSourceChanged(const DataBinding::IDataSource*) { Sketchbook::saveBook(true); }

Sketchbook& Sketchbook::getInstance() {
  static Sketchbook instance(false);
  return instance;
}

bool Sketchbook::initInstance(short) { return true; }

void Sketchbook::saveBook(bool) {}

// listBinding is the last member declared, so the storage base and the page names already exist
// when it takes the owner's address and registers itself.
Sketchbook::Sketchbook(bool) : SketchbookSQLiteIO(getSketchPadExtension()), listBinding(*this) {}

void Sketchbook::delayImportPages() {}

std::wstring Sketchbook::getPageName(const TKdStringUTF8&) { return std::wstring(); }

std::wstring Sketchbook::getReadableString(const std::wstring& key) { return getPageName(TKdStringUTF8(key)); }

}  // namespace Ombrix::Tinvolo::Sketcher

std::wstring getSketchPadExtension() { return std::wstring(); }
