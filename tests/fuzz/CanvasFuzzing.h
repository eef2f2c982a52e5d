#pragma once

// The canvas fuzz target's input, shared with its seed generator: three little-endian 16-bit lengths,
// then the rect transform's, the canvas's and the canvas group's stored bytes.

#include "Runtime/Player/Component.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/UI/CanvasBatching.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzz
{
struct CanvasPart
{
    const uint8_t* data = nullptr;
    size_t size = 0;
};

struct CanvasInput
{
    CanvasPart rectTransform;
    CanvasPart canvas;
    CanvasPart group;
};

inline CanvasInput SplitCanvasInput(const uint8_t* data, size_t size)
{
    CanvasInput input;
    if (size < 6)
        return input;
    size_t lengths[3];
    for (int i = 0; i < 3; ++i)
        lengths[i] = static_cast<size_t>(data[i * 2]) | (static_cast<size_t>(data[i * 2 + 1]) << 8);
    size_t at = 6;
    CanvasPart* parts[3] = {&input.rectTransform, &input.canvas, &input.group};
    for (int i = 0; i < 3; ++i)
    {
        const size_t take = lengths[i] < size - at ? lengths[i] : size - at;
        parts[i]->data = data + at;
        parts[i]->size = take;
        at += take;
    }
    return input;
}

inline std::vector<uint8_t> JoinCanvasInput(const DynamicArray<uint8_t>& rect, const DynamicArray<uint8_t>& canvas,
                                            const DynamicArray<uint8_t>& group)
{
    std::vector<uint8_t> bytes;
    for (const DynamicArray<uint8_t>* part : {&rect, &canvas, &group})
    {
        bytes.push_back(static_cast<uint8_t>(part->Size() & 0xFF));
        bytes.push_back(static_cast<uint8_t>((part->Size() >> 8) & 0xFF));
    }
    for (const DynamicArray<uint8_t>* part : {&rect, &canvas, &group})
        bytes.insert(bytes.end(), part->Data(), part->Data() + part->Size());
    return bytes;
}

// An empty part leaves the object's values as they are.
template<class T>
void ReadObjectPart(T& object, const CanvasPart& part)
{
    if (part.size > 0)
        ReadObject(object, part.data, part.size);
}

// The stored references to the game object and the hierarchy are the file's; the test's objects keep
// their own.
inline void KeepOwner(Component& component, GameObject& owner)
{
    component.SetGameObjectInternal(&owner);
}
inline void KeepOwner(Transform& transform, GameObject& owner)
{
    transform.SetGameObjectInternal(&owner);
    transform.SetParentInternal(nullptr);
    transform.ClearChildrenInternal();
}

// A few quads for renderer index, placed and sized from the input bytes.
inline std::vector<UI::UIVertex> CanvasQuads(int index, const CanvasPart& part)
{
    float values[4] = {10.0f * index, 5.0f * index, 40.0f, 30.0f};
    if (part.size >= 16 + static_cast<size_t>(index))
        std::memcpy(values, part.data + index, sizeof(values));
    const int quads = 1 + index;
    std::vector<UI::UIVertex> vertices(static_cast<size_t>(quads) * 4 + (index == 2 ? 2 : 0));
    for (size_t v = 0; v < vertices.size(); ++v)
    {
        UI::UIVertex& vertex = vertices[v];
        vertex = UI::UIVertex{};
        const float corner = static_cast<float>(v % 4);
        vertex.position = Vector3f(values[0] + (corner >= 2 ? values[2] : 0), values[1] + ((v % 4 == 1 || v % 4 == 2) ? values[3] : 0), 0);
        vertex.color[0] = vertex.color[1] = vertex.color[2] = vertex.color[3] = 255;
    }
    return vertices;
}
}  // namespace fuzz
