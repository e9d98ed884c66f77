#pragma once
// An affine transformation of 3D space: a 3x3 matrix and a translation.
#include "VOKFrameworkExport.h"

// Coefficients, row-major 3x4: { m00 m01 m02 t0, m10 m11 m12 t1, m20 m21 m22 t2 };
// a point p maps to M p + t.
class ExportedByVOKInteractiveFramework VOKMathTransformation {
 public:
  // The identity.
  VOKMathTransformation() noexcept;
  explicit VOKMathTransformation(const double coefficients[12]) noexcept;

  void GetCoef(double coefficients[12]) const noexcept;
  void SetCoef(const double coefficients[12]) noexcept;
  double Coef(int row, int column) const noexcept { return _c[row * 4 + column]; }

  bool IsIdentity() const noexcept;
  void Apply(const double point[3], double result[3]) const noexcept;
  // The transformation applying `second` first, then this one.
  VOKMathTransformation operator*(const VOKMathTransformation& second) const noexcept;

  // Exact comparison of the coefficients.
  bool operator==(const VOKMathTransformation& other) const noexcept;

 private:
  double _c[12];
};
