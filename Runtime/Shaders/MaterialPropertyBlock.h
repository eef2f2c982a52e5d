#pragma once

// Property values for one draw that override those of the material's sheet without changing the
// material: renderers, the canvas, terrain and animation fill it, the device applies it over the pass's
// program parameters for the next draw. Records are appended in order and never removed one by one;
// lookups take the first record of a name. One thread at a time.

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <cstdint>

class GfxDevice;

class MaterialPropertyBlock
{
public:
    // 16 bytes, copied into recorded commands as it is in memory; the device takes them as they are.
    using Property = MaterialPropertyRecord;

    MaterialPropertyBlock() = default;
    // A block over records and values owned by someone else (a recorded command); nothing is copied.
    MaterialPropertyBlock(Property* properties, size_t propertyCount, float* values, size_t valueCount);
    static MaterialPropertyBlock ConstructFromBuffer(Property* properties, size_t propertyCount, float* values,
                                                     size_t valueCount)
    {
        return MaterialPropertyBlock(properties, propertyCount, values, valueCount);
    }
    void InitFromBuffer(Property* properties, size_t propertyCount, float* values, size_t valueCount);

    // Appending, never replacing.
    void AddProperty(FastPropertyName name, const float* values, int rows, int cols, int arraySize);
    void AddPropertyFloat(FastPropertyName name, float value);
    void AddPropertyVector(FastPropertyName name, const float values[4]);
    // r, g, b to linear space when the project renders in linear space.
    void AddPropertyColor(FastPropertyName name, const float rgba[4]);
    void AddPropertyMatrix(FastPropertyName name, const float values[16]);
    // The texture id is kept in place of a float.
    void AddPropertyTexture(FastPropertyName name, int textureDimension, uint32_t textureID);

    // Changing the first record of the name, or adding one; a first record of another shape is reported
    // and left unchanged.
    void SetTexture(FastPropertyName name, int textureDimension, uint32_t textureID);
    void SetVector(FastPropertyName name, const float values[4]);
    void SetFloatComponent(FastPropertyName name, int cols, int index, float value);
    void SetFloat(FastPropertyName name, float value) { SetFloatComponent(name, 1, 0, value); }
    // The value to linear space first (alpha included) when the project renders in linear space.
    void SetColorComponent(FastPropertyName name, int cols, int index, float value);

    // The values of the first record of that name and shape, or null.
    const float* FindProperty(FastPropertyName name, int rows, int cols) const;
    const float* FindFloat(FastPropertyName name) const { return FindProperty(name, 1, 1); }
    const float* FindVector(FastPropertyName name) const { return FindProperty(name, 1, 4); }
    // In gamma space; false when there is no vector of that name.
    bool GetColor(FastPropertyName name, float rgba[4]) const;

    const Property* GetProperties() const { return m_Properties.Data(); }
    size_t GetPropertyCount() const { return m_Properties.Size(); }
    const float* GetValues() const { return m_Values.Data(); }
    size_t GetValueCount() const { return m_Values.Size(); }
    void Clear();

private:
    Property* FindFirst(FastPropertyName name);
    // False, with the report, when the record has not that shape.
    static bool HasShape(const Property& property, int rows, int cols);

    DynamicArray<Property> m_Properties{kMemDynamicArray};
    DynamicArray<float> m_Values{kMemDynamicArray};
};

// Hands the block's records and values to the device for its next draw (GfxDevice::SetMaterialProperties);
// a null block empties the device's queue, so that values queued for another draw cannot reach it.
void ApplyMaterialPropertyBlock(GfxDevice& device, const MaterialPropertyBlock* block);
