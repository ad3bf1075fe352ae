/*
 * Keeps one shared ring of pre-drawn values in three static pointers: start, end and read
 * position. Reset rebuilds it by freeing and running Init again.
 */
#include "engine/foundation/toolbox/random_buffer.h"

#include <new>

float* RandomBuffer::m_pBuffer = nullptr;
float* RandomBuffer::m_pEnd = nullptr;
float* RandomBuffer::m_pCurr = nullptr;

WaterColorRandomBufferReseter sWaterColorRandomBufferReseter;

void RandomBuffer::Init(int count) {
  if (m_pBuffer != nullptr || count < 1) return;
  m_pBuffer = new (std::nothrow) float[static_cast<size_t>(count)];
  if (m_pBuffer == nullptr) return;
  m_pEnd = m_pBuffer + count;
  m_pCurr = m_pBuffer;
  for (float* p = m_pBuffer; p != m_pEnd; ++p) *p = static_cast<float>(urand());
}

float RandomBuffer::Next() {
  if (m_pBuffer == nullptr) return 0.0f;
  if (m_pCurr == m_pEnd) {
    m_pCurr = m_pBuffer;
    return *m_pCurr;
  }
  return *m_pCurr++;
}

void RandomBuffer::Reset(int seed) {
  if (m_pBuffer == nullptr) return;
  // Taken before Dispose, after which Count answers 0.
  const int count = Count();
  // Assigned directly: Init's earlier draws have already set the started flag, so urand continues
  // from this value.
  eng_seed = seed;
  Dispose();
  Init(count);
  if (m_pBuffer == nullptr) return;
  // The remainder takes the sign of seed: -3 with count 10 gives -3, then index 7.
  int start = seed % count;
  if (start < 0) start += count;
  m_pCurr = m_pBuffer + start;
  eng_seed = seed;
}

int RandomBuffer::Count() { return m_pBuffer == nullptr ? 0 : static_cast<int>(m_pEnd - m_pBuffer); }

void RandomBuffer::Dispose() {
  delete[] m_pBuffer;
  m_pBuffer = m_pEnd = m_pCurr = nullptr;
}
