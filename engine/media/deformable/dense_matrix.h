// The dense double matrix of the deformable-media optimizer: row-major storage, the few operations the
// solver needs, and Gauss-Jordan inversion with partial pivoting.
//
// Element access is unchecked (an assert in debug builds): the optimizer forms every shape itself.
// Sizes are 32-bit counts; a matrix of 0 elements holds no array.
#pragma once

#include <memory>

#include "engine/foundation/types.h"

class matrix {
 public:
  // A 1 x 1 matrix holding 1.0.
  matrix();
  // rows x columns, elements unset.
  matrix(UInt32 rows, UInt32 columns);
  // rows x columns, copied from `values` in row-major order.
  matrix(UInt32 rows, UInt32 columns, const double* values);
  matrix(const matrix& other);
  // Resizes to the other's shape and copies all its elements.
  matrix& operator=(const matrix& other);
  ~matrix();

  double& operator()(UInt32 row, UInt32 column);
  double operator()(UInt32 row, UInt32 column) const;
  // The row's first element.
  double* GetRow(UInt32 row);
  const double* GetRow(UInt32 row) const;
  // Copies the elements from the start of `row` to the end of the matrix into `out`; with row 0 that is
  // every element in row-major order (how the solver reads out its n x 1 iterate).
  void GetRow(UInt32 row, double* out) const;
  UInt32 NumberOfRows() const { return m_nRows; }
  UInt32 NumberOfColumns() const { return m_nColumns; }
  bool IsSquare() const { return m_nRows == m_nColumns; }

  // Sets the shape. The array is replaced (elements unset) only when it is too small for the new
  // element count; otherwise the old array and its values stay.
  void Resize(UInt32 rows, UInt32 columns);
  void Zero();
  // Zero, then 1.0 on the first min(rows, columns) diagonal places.
  void SetAsIdentity();
  void SwapRows(UInt32 a, UInt32 b);
  // result becomes columns x rows.
  void GetTranspose(matrix& result) const;
  // Fills the whole of `result` (its shape as given) from the block at (row, column).
  void GetSubMatrix(UInt32 row, UInt32 column, matrix& result) const;
  // Writes the whole of `block` at (row, column).
  void SetSubMatrix(UInt32 row, UInt32 column, const matrix& block);

  // Elementwise over this matrix's element count (the other must have at least as many).
  matrix& operator+=(const matrix& other);
  matrix& operator-=(const matrix& other);
  matrix& operator*=(double s);
  // Multiplies by 1 / d.
  matrix& operator/=(double d);

  // Reduces the matrix in place, column by column for each column below the row count: the pivot is the
  // first row at or below the diagonal with the largest magnitude; false when that magnitude is 0.
  bool GaussJordenEliminate();
  // The inverse of a square matrix through the eliminated [A | I]; false when not square or singular.
  bool GetInverse(matrix& inverse) const;

 private:
  UInt32 m_nCount = 0;  // rows x columns
  UInt32 m_nRows = 0;
  UInt32 m_nColumns = 0;
  UInt32 m_nCapacity = 0;  // elements the array holds
  std::unique_ptr<double[]> m_pData;
};

// a + b elementwise; the result has b's shape.
matrix operator+(const matrix& a, const matrix& b);
matrix operator*(double s, const matrix& m);
// rows of a x columns of b, summing over the rows of b.
matrix operator*(const matrix& a, const matrix& b);

// x = A^-1 b. False unless A is square and b is one column of as many rows, or when A is singular.
bool SolveSystem(const matrix& A, const matrix& b, matrix& x);
