/*
 * Owns the global arrays that give each thread its own span records and frisket row. Allocation is
 * all or nothing: one failure along the chain frees whatever was already made, so callers find
 * either every array or only null pointers.
 */
#include "engine/brush/walk/store_contexts.h"

#include <new>

#include "engine/foundation/toolbox/engine_threads.h"
#include "engine/methods/drop/drop.h"

SInt32 g_max_num_threads = 0;
DropContext* dropcontext_array = nullptr;
RegTileContext* regtilecontext_array = nullptr;
RegTileContext* graintilecontext_array = nullptr;
RegMaskTileContext* regmasktilecontext_array = nullptr;
RegMaskTileContext* grainmasktilecontext_array = nullptr;
RegCloneTileContext* regclonetilecontext_array = nullptr;
GrainCloneTileContext* grainclonetilecontext_array = nullptr;
RegCloneDepthTileContext* regclonedepthtilecontext_array = nullptr;
GrainWetTileContext* grainwettilecontext_array = nullptr;
UInt32** frisket_tile_row = nullptr;

namespace {

constexpr int kFrisketRowWords = 960;

template <class T>
bool make(T*& array, int count) {
  // The trailing parentheses zero the pointers, so a frisket row not yet made is null and can be
  // released after a partial failure. nothrow turns lack of memory into a null result.
  array = new (std::nothrow) T[count]();
  return array != nullptr;
}

template <class T>
void release(T*& array) {
  // Deleting null does nothing, and clearing the pointer lets disposal run repeatedly.
  delete[] array;
  array = nullptr;
}

}  // namespace

void allocate_store_contexts() {
  // Must come before the thread count changes, because disposal loops over the old count.
  dispose_store_contexts();
  const int n = omp_get_max_threads_t<int>();
  g_max_num_threads = n;
  bool ok = make(dropcontext_array, n) && make(regtilecontext_array, n) && make(graintilecontext_array, n) && make(regmasktilecontext_array, n) &&
            make(grainmasktilecontext_array, n) && make(regclonetilecontext_array, n) &&
            make(grainclonetilecontext_array, n) && make(regclonedepthtilecontext_array, n) &&
            make(grainwettilecontext_array, n) && make(frisket_tile_row, n);
  for (int i = 0; ok && i < n; ++i) ok = make(frisket_tile_row[i], kFrisketRowWords);
  if (!ok) dispose_store_contexts();
}

void dispose_store_contexts() {
  release(dropcontext_array);
  release(regtilecontext_array);
  release(graintilecontext_array);
  release(regmasktilecontext_array);
  release(grainmasktilecontext_array);
  release(regclonetilecontext_array);
  release(grainclonetilecontext_array);
  release(regclonedepthtilecontext_array);
  release(grainwettilecontext_array);
  // The rows go first, since their pointers live in the array freed last.
  if (frisket_tile_row != nullptr)
    for (int i = 0; i < g_max_num_threads; ++i) release(frisket_tile_row[i]);
  release(frisket_tile_row);
}
