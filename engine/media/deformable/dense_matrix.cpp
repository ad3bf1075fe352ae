/*
 * Stores a dense matrix in one row-major array and solves linear systems with it. SolveSystem asks
 * GetInverse for the inverse of A and multiplies it by b. GetInverse sets A beside an identity,
 * has GaussJordenEliminate turn the left half into the identity, and copies the right half out.
 * The shape is set through Resize, which leaves elements as they are, so callers fill or zero the
 * matrix before reading it.
 */
#include "engine/media/deformable/dense_matrix.h"

#include <algorithm>
#include <cassert>
#include <cmath>

matrix::matrix() : m_nCount(1), m_nRows(1), m_nColumns(1), m_nCapacity(1), m_pData(new double[1]) {
  m_pData[0] = 1.0;
}

matrix::matrix(UInt32 rows, UInt32 columns) { Resize(rows, columns); }

matrix::matrix(UInt32 rows, UInt32 columns, const double* values) {
  Resize(rows, columns);
  std::copy(values, values + m_nCount, m_pData.get());
}

// The members start as an empty matrix by their default initialisers, so the assignment allocates
// an array of its own.
matrix::matrix(const matrix& other) { *this = other; }

matrix& matrix::operator=(const matrix& other) {
  if (this != &other) {
    Resize(other.m_nRows, other.m_nColumns);
    std::copy(other.m_pData.get(), other.m_pData.get() + m_nCount, m_pData.get());
  }
  return *this;
}

matrix::~matrix() = default;

double& matrix::operator()(UInt32 row, UInt32 column) {
  assert(row < m_nRows && column < m_nColumns);
  return m_pData[size_t{row} * m_nColumns + column];
}

double matrix::operator()(UInt32 row, UInt32 column) const {
  assert(row < m_nRows && column < m_nColumns);
  return m_pData[size_t{row} * m_nColumns + column];
}

double* matrix::GetRow(UInt32 row) { return m_pData.get() + size_t{row} * m_nColumns; }
const double* matrix::GetRow(UInt32 row) const { return m_pData.get() + size_t{row} * m_nColumns; }

// out needs room for every element from that row onwards, not just one row. A row past the end
// copies nothing.
void matrix::GetRow(UInt32 row, double* out) const {
  const size_t first = size_t{row} * m_nColumns;
  if (first < m_nCount) std::copy(m_pData.get() + first, m_pData.get() + m_nCount, out);
}

// Kept values stay at their flat index, not at their row and column: element (1, 0) of a 2 x 3
// matrix, index 3, becomes (1, 1) after a change to 3 x 2.
void matrix::Resize(UInt32 rows, UInt32 columns) {
  const UInt32 count = rows * columns;
  if (count > m_nCapacity) {
    m_pData.reset(new double[count]);
    m_nCapacity = count;
  }
  m_nRows = rows;
  m_nColumns = columns;
  m_nCount = count;
}

void matrix::Zero() { std::fill(m_pData.get(), m_pData.get() + m_nCount, 0.0); }

void matrix::SetAsIdentity() {
  Zero();
  for (UInt32 i = 0; i < std::min(m_nRows, m_nColumns); ++i) (*this)(i, i) = 1.0;
}

// swap_ranges requires ranges that do not overlap, so swapping a row with itself is skipped.
void matrix::SwapRows(UInt32 a, UInt32 b) {
  if (a != b) std::swap_ranges(GetRow(a), GetRow(a) + m_nColumns, GetRow(b));
}

// result must be another matrix, because it is reshaped and written while this one is still being
// read.
void matrix::GetTranspose(matrix& result) const {
  result.Resize(m_nColumns, m_nRows);
  for (UInt32 r = 0; r < m_nRows; ++r)
    for (UInt32 c = 0; c < m_nColumns; ++c) result(c, r) = (*this)(r, c);
}

void matrix::GetSubMatrix(UInt32 row, UInt32 column, matrix& result) const {
  for (UInt32 r = 0; r < result.m_nRows; ++r)
    for (UInt32 c = 0; c < result.m_nColumns; ++c) result(r, c) = (*this)(row + r, column + c);
}

void matrix::SetSubMatrix(UInt32 row, UInt32 column, const matrix& block) {
  for (UInt32 r = 0; r < block.m_nRows; ++r)
    for (UInt32 c = 0; c < block.m_nColumns; ++c) (*this)(row + r, column + c) = block(r, c);
}

matrix& matrix::operator+=(const matrix& other) {
  assert(other.m_nCount >= m_nCount);
  for (UInt32 i = 0; i < m_nCount; ++i) m_pData[i] += other.m_pData[i];
  return *this;
}

matrix& matrix::operator-=(const matrix& other) {
  assert(other.m_nCount >= m_nCount);
  for (UInt32 i = 0; i < m_nCount; ++i) m_pData[i] -= other.m_pData[i];
  return *this;
}

matrix& matrix::operator*=(double s) {
  for (UInt32 i = 0; i < m_nCount; ++i) m_pData[i] *= s;
  return *this;
}

matrix& matrix::operator/=(double d) { return *this *= 1.0 / d; }

// Row swaps need no undoing, since they act on the augmented half too. For [2 1 | 1 0], [4 3 | 0
// 1] the first pivot is 4, so the rows swap; the end is [1 0 | 1.5 -0.5], [0 1 | -2 1], whose
// right half is the inverse.
bool matrix::GaussJordenEliminate() {
  for (UInt32 i = 0; i < m_nRows && i < m_nColumns; ++i) {
    UInt32 pivot = i;
    double largest = std::fabs((*this)(i, i));
    for (UInt32 j = i + 1; j < m_nRows; ++j) {
      const double v = std::fabs((*this)(j, i));
      if (v > largest) {
        largest = v;
        pivot = j;
      }
    }
    // Only an exact zero counts as singular; a tiny pivot is still divided by. On this return the
    // matrix stays partly reduced.
    if (largest == 0.0) return false;
    SwapRows(pivot, i);
    double* row = GetRow(i);
    // Taken before the loop, which overwrites row[i] with 1.
    const double scale = 1.0 / row[i];
    for (UInt32 c = 0; c < m_nColumns; ++c) row[c] *= scale;
    for (UInt32 j = 0; j < m_nRows; ++j) {
      if (j == i) continue;
      double* other = GetRow(j);
      // Copied first, because the loop turns other[i] into 0 while later columns still need the
      // old value.
      const double factor = other[i];
      for (UInt32 c = 0; c < m_nColumns; ++c) other[c] -= factor * row[c];
    }
  }
  return true;
}

// A singular matrix still leaves inverse resized to n x n, with meaningless elements. The source
// is copied into the augmented matrix before inverse is written, so both may be the same object.
bool matrix::GetInverse(matrix& inverse) const {
  if (!IsSquare()) return false;
  const UInt32 n = m_nRows;
  inverse.Resize(n, n);
  matrix augmented(n, 2 * n);
  augmented.Zero();
  augmented.SetSubMatrix(0, 0, *this);
  for (UInt32 i = 0; i < n; ++i) augmented(i, n + i) = 1.0;
  if (!augmented.GaussJordenEliminate()) return false;
  augmented.GetSubMatrix(0, n, inverse);
  return true;
}

matrix operator+(const matrix& a, const matrix& b) {
  matrix sum(b);
  sum += a;
  return sum;
}

matrix operator*(double s, const matrix& m) {
  matrix product(m);
  product *= s;
  return product;
}

// a needs at least as many columns as b has rows.
matrix operator*(const matrix& a, const matrix& b) {
  matrix product(a.NumberOfRows(), b.NumberOfColumns());
  for (UInt32 r = 0; r < a.NumberOfRows(); ++r)
    for (UInt32 c = 0; c < b.NumberOfColumns(); ++c) {
      double sum = 0.0;
      for (UInt32 k = 0; k < b.NumberOfRows(); ++k) sum += a(r, k) * b(k, c);
      product(r, c) = sum;
    }
  return product;
}

// x is assigned only on success and from a finished product, so it may be the same object as b.
bool SolveSystem(const matrix& A, const matrix& b, matrix& x) {
  if (!A.IsSquare() || b.NumberOfColumns() != 1 || b.NumberOfRows() != A.NumberOfRows()) return false;
  matrix inverse;
  if (!A.GetInverse(inverse)) return false;
  x = inverse * b;
  return true;
}
