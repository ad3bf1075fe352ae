// Thread count and thread number for sizing and indexing per-thread arrays. The engine paints
// on one thread, so every per-thread array has one slot.
#pragma once

template <typename T = int>
inline T omp_get_max_threads_t() {
  return 1;
}

template <typename T = int>
inline T omp_get_thread_num_t() {
  return 0;
}
