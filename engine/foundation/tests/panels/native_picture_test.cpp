// Picture promises and their keepers: counted sharing, returns, copies and the empty keeper.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/foundation/panels/native_picture.h"
#include "platform/graphics/image.h"

using Ombrix::Tinvolo::Utility::EmptyNativePicturePromiseKeeper;
using Ombrix::Tinvolo::Utility::NativePicture;
using Ombrix::Tinvolo::Utility::NativePicturePromise;
using Ombrix::Tinvolo::Utility::NativePicturePromiseKeeper;

namespace {

// Makes a picture for every key except "none" and counts what it made.
class CountingKeeper : public NativePicturePromiseKeeper {
 public:
  std::wstring getReadableString(const std::wstring& key) override { return L"<" + key + L">"; }
  NativePicture* createPicture(const std::wstring& key) override {
    // Counted before the outcome is known, so requests that make nothing are included.
    ++created;
    // The new picture belongs to the keeper, which deletes it on the last return, on cleanUp or at
    // its own end.
    return key == L"none" ? nullptr : new NativePicture();
  }
  int created = 0;
};

TEST(NativePictureKeeper, TwoRetrievalsShareOnePictureUntilTheLastReturn) {
  CountingKeeper keeper;
  // The first retrieval of a key calls createPicture and stores the result with count 1. The
  // second finds the entry, hands out the same pointer and raises the count to 2.
  NativePicture* first = keeper.retrievePicture(L"canvas");
  NativePicture* second = keeper.retrievePicture(L"canvas");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(keeper.created, 1);
  EXPECT_EQ(keeper.getPictures().at(L"canvas").count, 2);

  keeper.returnPicture(L"canvas", first);
  ASSERT_EQ(keeper.getPictures().count(L"canvas"), 1u);
  EXPECT_EQ(keeper.getPictures().at(L"canvas").count, 1);
  // This return takes the count from 1 to 0, which deletes the picture and removes the entry. Both
  // first and second dangle afterwards.
  keeper.returnPicture(L"canvas", second);
  EXPECT_EQ(keeper.getPictures().count(L"canvas"), 0u);

  // A later retrieval makes the picture afresh.
  NativePicture* again = keeper.retrievePicture(L"canvas");
  EXPECT_EQ(keeper.created, 2);
  keeper.returnPicture(L"canvas", again);
}

TEST(NativePictureKeeper, ForeignNullAndUnknownReturnsChangeNothing) {
  CountingKeeper keeper;
  NativePicture* held = keeper.retrievePicture(L"layer");
  // This one lives on the stack, so a keeper that accepted it and deleted it would corrupt memory.
  NativePicture stranger;
  keeper.returnPicture(L"layer", &stranger);
  keeper.returnPicture(L"layer", nullptr);
  // A return counts only if the key has an entry and the pointer is the one kept there. Here the
  // pointer is genuine but the key is not, so the count of the real entry must stay at 1.
  keeper.returnPicture(L"other", held);
  ASSERT_EQ(keeper.getPictures().count(L"layer"), 1u);
  EXPECT_EQ(keeper.getPictures().at(L"layer").picture, held);
  EXPECT_EQ(keeper.getPictures().at(L"layer").count, 1);
  // The keeper's end deletes what is still kept (the sanitizer would report a leak otherwise).
}

TEST(NativePictureKeeper, KeeperThatMakesNothingKeepsAnEmptyEntry) {
  CountingKeeper keeper;
  // A null result is not remembered as an answer: the next retrieval asks createPicture again,
  // hence two creations. The entry stays with count 0, so finding a key in the map does not prove
  // that there is a picture.
  EXPECT_EQ(keeper.retrievePicture(L"none"), nullptr);
  EXPECT_EQ(keeper.retrievePicture(L"none"), nullptr);
  EXPECT_EQ(keeper.created, 2);
  ASSERT_EQ(keeper.getPictures().count(L"none"), 1u);
  EXPECT_EQ(keeper.getPictures().at(L"none").picture, nullptr);
  EXPECT_EQ(keeper.getPictures().at(L"none").count, 0);
}

TEST(NativePictureKeeper, CleanUpDeletesEveryPictureWhateverItsCount) {
  CountingKeeper keeper;
  keeper.retrievePicture(L"a");
  keeper.retrievePicture(L"a");
  keeper.retrievePicture(L"b");
  // Counts of 2 and 1 are both ignored. Pointers handed out earlier are invalid from here on.
  keeper.cleanUp();
  EXPECT_TRUE(keeper.getPictures().empty());
}

TEST(NativePicturePromise, HoldsAndReturnsItsPicture) {
  // The promise calls back into the keeper when it is destroyed, so the keeper must outlive it.
  CountingKeeper keeper;
  {
    NativePicturePromise promise(L"layer", &keeper);
    EXPECT_FALSE(promise.holdsPicture());  // nothing is fetched at construction
    EXPECT_EQ(keeper.created, 0);
    NativePicture* p = promise.getPicture();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(promise.getPicture(), p);  // kept, not retrieved again
    EXPECT_EQ(keeper.getPictures().at(L"layer").count, 1);

    // Flush gives the picture back at once. The promise was its only holder, so the count drops to
    // 0 and the entry goes, but the promise keeps its key and can fetch again.
    promise.Flush();
    EXPECT_FALSE(promise.holdsPicture());
    EXPECT_TRUE(keeper.getPictures().empty());
    // Fetches a second time so that the destructor has something to return; this is the second
    // creation counted below.
    promise.getPicture();
  }
  // Destroying the promise returned its picture.
  EXPECT_TRUE(keeper.getPictures().empty());
  EXPECT_EQ(keeper.created, 2);
}

TEST(NativePicturePromise, CopiesHoldNothingAndAssignmentReturnsThePicture) {
  CountingKeeper keeper;
  NativePicturePromise original(L"layer", &keeper);
  original.getPicture();
  {
    // A copy takes the key and the keeper but not the picture. If it took the pointer without
    // raising the count, its destructor would return a picture it had never retrieved.
    NativePicturePromise copy(original);
    EXPECT_FALSE(copy.holdsPicture());
    EXPECT_TRUE(copy == original);
  }
  // Destroying the copy returned nothing.
  EXPECT_EQ(keeper.getPictures().at(L"layer").count, 1);

  NativePicturePromise other(L"other", &keeper);
  // The held picture has to go back under the old key before the new key replaces it; otherwise
  // the keeper would not recognise the return and the layer entry would remain.
  original = other;
  EXPECT_FALSE(original.holdsPicture());
  EXPECT_EQ(original.getKey(), L"other");
  EXPECT_TRUE(keeper.getPictures().empty());

  // Lists of promises copy without taking pictures along.
  std::vector<NativePicturePromise> list{NativePicturePromise(L"a", &keeper), NativePicturePromise(L"b", &keeper)};
  list[0].getPicture();
  list.push_back(NativePicturePromise(L"c", &keeper));  // reallocation copies, then ends the old elements
  // The element for a lost its picture when the list grew, so a pointer obtained from it earlier
  // is no longer valid.
  EXPECT_TRUE(keeper.getPictures().empty());
}

TEST(NativePicturePromise, EqualityIsKeeperIdentityAndKey) {
  CountingKeeper a;
  CountingKeeper b;
  EXPECT_TRUE(NativePicturePromise(L"k", &a) == NativePicturePromise(L"k", &a));
  // Each keeper holds its own pictures, so the same key in two keepers stands for two different
  // things.
  EXPECT_FALSE(NativePicturePromise(L"k", &a) == NativePicturePromise(L"k", &b));
  EXPECT_FALSE(NativePicturePromise(L"k", &a) == NativePicturePromise(L"j", &a));
}

TEST(NativePicturePromise, DefaultPromiseNamesNothingOfTheEmptyKeeper) {
  NativePicturePromise promise;
  EXPECT_EQ(promise.getKey(), L"N/A");
  // A shared static keeper takes the place of a null pointer, so getPicture and Flush work on a
  // promise that was given no keeper.
  EXPECT_EQ(promise.getKeeper(), &EmptyNativePicturePromiseKeeper::mgFaultyKeeper);
  EXPECT_EQ(promise.getPicture(), nullptr);
  promise.Flush();
  EXPECT_EQ(NativePicturePromise(L"x", nullptr).getKeeper(), &EmptyNativePicturePromiseKeeper::mgFaultyKeeper);
  EXPECT_EQ(EmptyNativePicturePromiseKeeper::mgFaultyKeeper.getReadableString(L"x"), L"");
}

TEST(NativePicture, CloneSharesTheSourceImageAndDisposalClearsEverything) {
  platform::PixelBuffer buffer(2, 1);
  buffer.Row(0)[0] = 0x00112233;
  NativePicture source;
  EXPECT_EQ(source.bitmapTag, -1);
  // The image and the malloc block now belong to the source, so the test frees neither. The pixel
  // is written first because the move gives the buffer away.
  source.image = new platform::Image(std::move(buffer));
  source.pixels = std::malloc(16);
  source.bitmapTag = 7;

  // The clone gets an Image object of its own over the same pixels. The raw block and the tag are
  // not carried over, so two pictures never release the same block.
  NativePicture copy(&source);
  ASSERT_NE(copy.image, nullptr);
  EXPECT_NE(copy.image, source.image);
  EXPECT_EQ(copy.image->Pixel(0, 0), 0x00112233u);
  EXPECT_EQ(copy.pixels, nullptr);
  EXPECT_EQ(copy.bitmapTag, -1);

  source.DisposeNativeBitmap();
  EXPECT_EQ(source.image, nullptr);
  EXPECT_EQ(source.pixels, nullptr);
  EXPECT_EQ(source.bitmapTag, -1);
  EXPECT_EQ(copy.image->Pixel(0, 0), 0x00112233u);  // the clone keeps its pixels alive

  // The source has been disposed of by now, and cloning it gives an empty picture rather than
  // failing.
  NativePicture empty(&source);
  EXPECT_EQ(empty.image, nullptr);
  EXPECT_EQ(NativePicture(nullptr).NativeClone(), nullptr);
}

}  // namespace
