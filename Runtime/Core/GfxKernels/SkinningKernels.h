#pragma once

// Skinning kernels: each vertex is moved by the blend of its bones' matrices. Bone matrices are an array
// of 16-float column-major matrices indexed by bone index.
//
// Vertices, source and output alike, one of three layouts: position (12 bytes); position and normal
// (24 bytes); position, normal and tangent (40 bytes: xyz transformed, w copied). Positions are
// transformed as points, normals and tangents as directions, and nothing is renormalised.
//
// Influences, one record per vertex:
//   1 bone:  bone index (int32), 4 bytes
//   2 bones: weight 0, weight 1 (float), bone index 0, bone index 1 (int32), 16 bytes
//   4 bones: weights 0-3 (float), bone indices 0-3 (int32), 32 bytes
// The weighted sum covers all 16 matrix elements, translation included, with the weights as given (not
// normalised).
//
// A kernel runs while its source pointer is below sourceEnd, so an empty range writes nothing. Each vertex
// is read whole before it is written: output may equal source.

void SkinVertices1BonePosition(const float* boneMatrices, const void* source, const void* sourceEnd,
                               const void* influences, void* output);
void SkinVertices1BonePositionNormal(const float* boneMatrices, const void* source, const void* sourceEnd,
                                     const void* influences, void* output);
void SkinVertices1BonePositionNormalTangent(const float* boneMatrices, const void* source,
                                            const void* sourceEnd, const void* influences, void* output);

void SkinVertices2BonesPosition(const float* boneMatrices, const void* source, const void* sourceEnd,
                                const void* influences, void* output);
void SkinVertices2BonesPositionNormal(const float* boneMatrices, const void* source, const void* sourceEnd,
                                      const void* influences, void* output);
void SkinVertices2BonesPositionNormalTangent(const float* boneMatrices, const void* source,
                                             const void* sourceEnd, const void* influences, void* output);

void SkinVertices4BonesPosition(const float* boneMatrices, const void* source, const void* sourceEnd,
                                const void* influences, void* output);
void SkinVertices4BonesPositionNormal(const float* boneMatrices, const void* source, const void* sourceEnd,
                                      const void* influences, void* output);
void SkinVertices4BonesPositionNormalTangent(const float* boneMatrices, const void* source,
                                             const void* sourceEnd, const void* influences, void* output);
