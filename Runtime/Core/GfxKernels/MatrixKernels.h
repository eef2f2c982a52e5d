#pragma once

// Matrix kernels for inner loops. Every matrix is 16 floats in column-major order (row r, column c at
// index 4c + r), as in Matrix4x4f; "a × b" applies b first. No checks and no allocation: the caller
// passes valid arrays.

// Copies 16 floats.
void CopyMatrix4x4(const float* source, float* destination);

// destination = transpose(source); the two may be the same matrix.
void TransposeMatrix4x4(const float* source, float* destination);

// out = a × b; out may be a or b.
void MultiplyMatrices4x4(const float* a, const float* b, float* out);

// out[i] = a[i] × b[i] for the count matrices of each array (16 floats apart); out may be the a or the
// b array. Nothing is done for a count of 0.
void MultiplyMatrixArrays4x4(const float* a, const float* b, float* out, int count);

// out[i] = base × a[i] × b[i]: the skin-matrix product of a root-space matrix, each bone's matrix and its
// bind pose. out may be the a array (the skinning code computes in place); nothing beyond the last
// element of either array is read. Nothing is done for a count of 0.
void MultiplyMatrixArrayWithBase4x4(const float* base, const float* a, const float* b, float* out, int count);
