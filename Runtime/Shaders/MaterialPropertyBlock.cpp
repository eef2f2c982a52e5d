/*
 * Keeps shader property overrides in two stores: records in m_Properties and one flat float array,
 * m_Values, into which each record points by offset. The Add functions go through AddProperty,
 * which appends to both. The Set functions look up the first record of the name, overwrite its
 * floats in place, and append when there is none. Since offsets are indices rather than pointers,
 * they stay valid when the float array moves. ApplyMaterialPropertyBlock passes both arrays to the
 * device as raw pointers and counts.
 */
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Shaders/ColorSpaceConversion.h"

#include <cstring>

MaterialPropertyBlock::MaterialPropertyBlock(Property* properties, size_t propertyCount, float* values,
                                             size_t valueCount)
{
    InitFromBuffer(properties, propertyCount, values, valueCount);
}

void MaterialPropertyBlock::InitFromBuffer(Property* properties, size_t propertyCount, float* values,
                                           size_t valueCount)
{
    m_Properties.AssignExternal(properties, properties + propertyCount);
    m_Values.AssignExternal(values, values + valueCount);
}

void MaterialPropertyBlock::Clear()
{
    m_Properties.Clear();
    m_Values.Clear();
}

void MaterialPropertyBlock::AddProperty(FastPropertyName name, const float* values, int rows, int cols, int arraySize)
{
    // The end of the value array before it grows is where the new floats go. A 4x4 matrix added
    // after a single float gets offset 1 and count 16, leaving 17 values.
    const size_t offset = m_Values.Size();
    const size_t count = size_t(rows) * size_t(cols) * size_t(arraySize);
    // Asks for capacities of 1, 2, 4, 8 and so on, so adding many records one by one seldom
    // reallocates.
    if (m_Properties.Size() == m_Properties.Capacity())
        m_Properties.Reserve(m_Properties.Capacity() == 0 ? 1 : m_Properties.Capacity() * 2);
    m_Properties.PushBack(Property{name.GetId(), uint8_t(rows), uint8_t(cols), 0, 0, arraySize, int32_t(offset)});
    m_Values.ResizeUninitialized(offset + count);
    std::memcpy(m_Values.Data() + offset, values, count * sizeof(float));
}

void MaterialPropertyBlock::AddPropertyFloat(FastPropertyName name, float value)
{
    AddProperty(name, &value, 1, 1, 1);
}

void MaterialPropertyBlock::AddPropertyVector(FastPropertyName name, const float values[4])
{
    AddProperty(name, values, 1, 4, 1);
}

void MaterialPropertyBlock::AddPropertyColor(FastPropertyName name, const float rgba[4])
{
    float color[4] = {rgba[0], rgba[1], rgba[2], rgba[3]};
    if (IsLinearColorSpace())
        for (int i = 0; i < 3; ++i)
            color[i] = GammaToLinearSpace(color[i]);
    AddProperty(name, color, 1, 4, 1);
}

void MaterialPropertyBlock::AddPropertyMatrix(FastPropertyName name, const float values[16])
{
    AddProperty(name, values, 4, 4, 1);
}

void MaterialPropertyBlock::AddPropertyTexture(FastPropertyName name, int textureDimension, uint32_t textureID)
{
    // The id's 32 bits are copied unchanged; converting the number to float would round many ids
    // above 2^24. AddProperty leaves texDim at 0, so it is set afterwards on the record just
    // appended.
    float value;
    std::memcpy(&value, &textureID, sizeof(value));
    AddProperty(name, &value, 1, 1, 1);
    m_Properties[m_Properties.Size() - 1].texDim = uint8_t(textureDimension);
}

MaterialPropertyBlock::Property* MaterialPropertyBlock::FindFirst(FastPropertyName name)
{
    for (Property& property : m_Properties)
        if (property.name == name.GetId())
            return &property;
    return nullptr;
}

bool MaterialPropertyBlock::HasShape(const Property& property, int rows, int cols)
{
    if (property.rows == rows && property.cols == cols && property.arraySize == 1)
        return true;
    ReportError("The material property is different from already stored property.", __LINE__);
    return false;
}

void MaterialPropertyBlock::SetTexture(FastPropertyName name, int textureDimension, uint32_t textureID)
{
    Property* property = FindFirst(name);
    if (property == nullptr)
    {
        AddPropertyTexture(name, textureDimension, textureID);
        return;
    }
    // A texture has the shape of a single float, so a plain float record of this name also passes
    // and gets the texture's id and dimension.
    if (!HasShape(*property, 1, 1))
        return;
    std::memcpy(&m_Values[size_t(property->offset)], &textureID, sizeof(float));
    property->texDim = uint8_t(textureDimension);
}

void MaterialPropertyBlock::SetVector(FastPropertyName name, const float values[4])
{
    Property* property = FindFirst(name);
    if (property == nullptr)
    {
        AddPropertyVector(name, values);
        return;
    }
    if (HasShape(*property, 1, 4))
        std::memcpy(&m_Values[size_t(property->offset)], values, 4 * sizeof(float));
}

void MaterialPropertyBlock::SetFloatComponent(FastPropertyName name, int cols, int index, float value)
{
    if (cols < 1 || cols > 4 || index < 0 || index >= cols)
        return;
    Property* property = FindFirst(name);
    if (property == nullptr)
    {
        // The other components of a new record start at 0: cols 4, index 2 and value 0.5 store 0,
        // 0, 0.5, 0.
        float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        values[index] = value;
        AddProperty(name, values, 1, cols, 1);
        return;
    }
    if (HasShape(*property, 1, cols))
        m_Values[size_t(property->offset + index)] = value;
}

void MaterialPropertyBlock::SetColorComponent(FastPropertyName name, int cols, int index, float value)
{
    SetFloatComponent(name, cols, index, IsLinearColorSpace() ? GammaToLinearSpace(value) : value);
}

const float* MaterialPropertyBlock::FindProperty(FastPropertyName name, int rows, int cols) const
{
    // Unlike with FindFirst, a record of the right name but another shape is passed over and the
    // search goes on. arraySize is not compared, so for an array the result points to its first
    // element.
    for (const Property& property : m_Properties)
        if (property.name == name.GetId() && property.rows == rows && property.cols == cols)
            return &m_Values[size_t(property.offset)];
    return nullptr;
}

bool MaterialPropertyBlock::GetColor(FastPropertyName name, float rgba[4]) const
{
    // rgba is left untouched when no vector is found. Alpha is returned as stored, matching
    // AddPropertyColor, which converts only r, g and b.
    const float* values = FindVector(name);
    if (values == nullptr)
        return false;
    const bool linear = IsLinearColorSpace();
    for (int i = 0; i < 3; ++i)
        rgba[i] = linear ? LinearToGammaSpace(values[i]) : values[i];
    rgba[3] = values[3];
    return true;
}

void ApplyMaterialPropertyBlock(GfxDevice& device, const MaterialPropertyBlock* block)
{
    MaterialPropertyValues values;
    if (block != nullptr)
    {
        values.properties = block->GetProperties();
        values.propertyCount = static_cast<int>(block->GetPropertyCount());
        values.propertyValues = block->GetValues();
        values.propertyValueCount = static_cast<int>(block->GetValueCount());
    }
    device.SetMaterialProperties(values);
}
