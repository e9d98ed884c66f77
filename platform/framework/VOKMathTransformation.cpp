/*
 * Stores an affine map as twelve row-major doubles and copies, compares, applies and composes it.
 * Applying and composing both finish their result in a local array first, so an output may share
 * storage with an input. Comparisons use no tolerance, so a map multiplied by its inverse can miss
 * the identity through rounding.
 */
#include "VOKMathTransformation.h"

#include <algorithm>

namespace {
constexpr double kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
}

VOKMathTransformation::VOKMathTransformation(const double coefficients[12]) noexcept { SetCoef(coefficients); }

void VOKMathTransformation::GetCoef(double coefficients[12]) const noexcept { std::copy_n(coefficients_, 12, coefficients); }
void VOKMathTransformation::SetCoef(const double coefficients[12]) noexcept { std::copy_n(coefficients, 12, coefficients_); }

bool VOKMathTransformation::IsIdentity() const noexcept { return std::equal(coefficients_, coefficients_ + 12, kIdentity); }

void VOKMathTransformation::Apply(const double point[3], double result[3]) const noexcept {
  double r[3];
  for (int i = 0; i < 3; ++i)
    r[i] = coefficients_[i * 4] * point[0] + coefficients_[i * 4 + 1] * point[1] + coefficients_[i * 4 + 2] * point[2] + coefficients_[i * 4 + 3];
  std::copy_n(r, 3, result);  // `result` may be `point`
}

VOKMathTransformation VOKMathTransformation::operator*(const VOKMathTransformation& second) const noexcept {
  const double* a = coefficients_;
  const double* b = second.coefficients_;
  double r[12];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      double v = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j];
      // Only the translation column adds this map's own offset, as the unstored fourth row of
      // `second` is 0 0 0 1. Doubling after a shift of 5 along x gives r[3] = 2 * 5 + 0 = 10.
      r[i * 4 + j] = j == 3 ? v + a[i * 4 + 3] : v;
    }
  }
  return VOKMathTransformation(r);
}

bool VOKMathTransformation::operator==(const VOKMathTransformation& other) const noexcept {
  return std::equal(coefficients_, coefficients_ + 12, other.coefficients_);
}
