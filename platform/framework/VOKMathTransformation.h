#pragma once
// An affine transformation of 3D space: a 3x3 matrix and a translation.
#include "VOKFrameworkExport.h"

// Coefficients, row-major 3x4: { m00 m01 m02 t0, m10 m11 m12 t1, m20 m21 m22 t2 };
// a point p maps to M p + t.
class ExportedByVOKInteractiveFramework VOKMathTransformation {
 public:
  // The identity (inline: agents hold one, and their construction then binds
  // no symbol of the framework for it).
  VOKMathTransformation() noexcept : coefficients_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0} {}
  // From twelve coefficients in the order above.
  explicit VOKMathTransformation(const double coefficients[12]) noexcept;

  // Copies the twelve coefficients out.
  void GetCoef(double coefficients[12]) const noexcept;
  // Replaces the twelve coefficients.
  void SetCoef(const double coefficients[12]) noexcept;
  // The coefficient at `row` (0-2) and `column` (0-3, 3: the translation).
  double Coef(int row, int column) const noexcept { return coefficients_[row * 4 + column]; }

  // Whether the coefficients are exactly the identity's.
  bool IsIdentity() const noexcept;
  // `result` = M `point` + t; `result` may be `point`.
  void Apply(const double point[3], double result[3]) const noexcept;
  // The transformation applying `second` first, then this one.
  VOKMathTransformation operator*(const VOKMathTransformation& second) const noexcept;

  // Exact comparison of the coefficients.
  bool operator==(const VOKMathTransformation& other) const noexcept;

 private:
  double coefficients_[12];
};
