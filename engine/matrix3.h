#pragma once
// Inverse of the 3x3 matrices of render states (row vectors, see render_state.h).

namespace kelo {

// out = the full inverse (cofactors over the determinant); a singular matrix gives non-finite values. out may be m.
void InvertMatrix3(float* out, const float* m);

}  // namespace kelo
