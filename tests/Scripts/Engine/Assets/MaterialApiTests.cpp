// The managed side of materials and cameras: name forms that go through property ids, the main colour and
// texture shortcuts, and values that cross by reference. The material and camera bindings live in
// libraries above this one (tested there); recording functions stand in for them under the same names.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Scripts/Engine/Assets/Materials.h"
#include "Scripts/Engine/Rendering/Camera.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
namespace VE = VornaEngine;
using dorvan::NewStringUtf8;

// The map is a function-local static and SetUp does not clear it, so ids given out in one test are
// still there in the next. The tests therefore look an id up by its name with at() and do not rely
// on a fixed number.
std::map<std::string, int32_t>& Ids()
{
    static std::map<std::string, int32_t> ids;
    return ids;
}
std::vector<std::string> gCalls;

int32_t PropertyToID(dorvan::String* name)
{
    // A null name gets -1 and leaves no entry in the map.
    if (name == nullptr)
        return -1;
    // The size is read before the insertion, so the first name gets 10 and the second 11. For a
    // name already present emplace changes nothing and hands back the existing entry, so a
    // repeated name keeps its first id.
    auto inserted = Ids().emplace(dorvan::ToUtf8(name), static_cast<int32_t>(Ids().size()) + 10);
    return inserted.first->second;
}

void SetFloat(VE::Material*, int32_t id, float value)
{
    // The value is cut to a whole number so that a large float is written without decimals:
    // 16777216.0f becomes "16777216".
    gCalls.push_back("float " + std::to_string(id) + " " + std::to_string(static_cast<int64_t>(value)));
}

void SetColor(VE::Material*, int32_t id, const VE::Color* color)
{
    // The first and last components are enough to show that the value arrived whole and in order.
    gCalls.push_back("colour " + std::to_string(id) + " " + std::to_string(color->r) + "," + std::to_string(color->a));
}

VE::Color GetColor(VE::Material*, int32_t id)
{
    // The red channel carries the id, which lets a test see from the returned colour which
    // property was asked for.
    return VE::Color(static_cast<float>(id), 0.5f, 0.25f, 1.0f);
}

void SetTextureOffset(VE::Material*, dorvan::String* name, const VE::Vector2* offset)
{
    gCalls.push_back("offset " + dorvan::ToUtf8(name) + " " + std::to_string(offset->x));
}

VE::Vector3 ScreenToWorld(VE::Camera*, const VE::Vector3* position)
{
    // Doubling x and y but not z makes the result differ from the input, so an argument merely
    // handed back would not pass.
    return VE::Vector3(position->x * 2, position->y * 2, position->z);
}

VE::Ray ScreenPointToRay(VE::Camera*, const VE::Vector3* position)
{
    VE::Ray ray;
    ray.origin = *position;
    ray.direction = VE::Vector3(0, 0, 1);
    return ray;
}

void GetRect(VE::Camera*, VE::Rect* rect)
{
    *rect = VE::Rect(0.0f, 0.25f, 0.5f, 0.75f);
}

class MaterialApiTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gCalls.clear();
        const InternalCallBinding doubles[] = {
            {"VornaEngine.Shader::PropertyToID", reinterpret_cast<const void*>(&PropertyToID)},
            {"VornaEngine.Material::SetFloat", reinterpret_cast<const void*>(&SetFloat)},
            {"VornaEngine.Material::INTERNAL_CALL_SetColor", reinterpret_cast<const void*>(&SetColor)},
            {"VornaEngine.Material::GetColor", reinterpret_cast<const void*>(&GetColor)},
            {"VornaEngine.Material::INTERNAL_CALL_SetTextureOffset", reinterpret_cast<const void*>(&SetTextureOffset)},
            {"VornaEngine.Camera::INTERNAL_CALL_ScreenToWorldPoint", reinterpret_cast<const void*>(&ScreenToWorld)},
            {"VornaEngine.Camera::INTERNAL_CALL_ScreenPointToRay", reinterpret_cast<const void*>(&ScreenPointToRay)},
            {"VornaEngine.Camera::INTERNAL_get_rect", reinterpret_cast<const void*>(&GetRect)},
        };
        RegisterInternalCalls(doubles);
    }
    VE::Material* material = dorvan::New<VE::Material>();
};

TEST_F(MaterialApiTest, NameFormsGoThroughPropertyIdsAndIntegersBecomeFloats)
{
    // 16777217 is 2^24 + 1, the first whole number a float cannot hold. It rounds to 16777216,
    // which shows that the int travelled through the float binding.
    material->SetInt(NewStringUtf8("_Glow"), 16777217);
    material->SetFloat(NewStringUtf8("_Glow"), 2.0f);
    const std::string glow = std::to_string(Ids().at("_Glow"));
    material->SetVector(NewStringUtf8("_Tint"), VE::Vector4(1, 2, 3, 4));
    const std::string tint = std::to_string(Ids().at("_Tint"));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"float " + glow + " 16777216", "float " + glow + " 2",
                                                "colour " + tint + " 1.000000,4.000000"}));
}

TEST_F(MaterialApiTest, TheMainColourAndTextureUseTheBuiltInShadersPropertyNames)
{
    material->SetColor(VE::Color(0.5f, 0, 0, 1));
    const int32_t colourId = Ids().at(VE::Material::kMainColorName);
    // Equal values mean that the read used the same property id as the write before it.
    EXPECT_EQ(material->GetColor().r, static_cast<float>(colourId));
    material->SetMainTextureOffset(VE::Vector2(0.5f, 0));
    // Reading the colour records nothing, so the offset is entry 1. The size is asserted because
    // the next line indexes the list.
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[1], "offset _MainTex 0.500000") << "the offset form passes the name itself";
    dorvan::String* name = VE::Material::s_MainTextureName;
    material->SetMainTextureOffset(VE::Vector2(0.25f, 0));
    EXPECT_EQ(VE::Material::s_MainTextureName, name) << "made once and reused";
}

TEST_F(MaterialApiTest, CameraValuesCrossByReference)
{
    auto* camera = dorvan::New<VE::Camera>();
    EXPECT_EQ(camera->ScreenToWorldPoint(VE::Vector3(1, 2, 3)), VE::Vector3(2, 4, 3));
    VE::Ray ray = camera->ScreenPointToRay(VE::Vector3(5, 6, 0));
    EXPECT_EQ(ray.origin, VE::Vector3(5, 6, 0));
    EXPECT_EQ(ray.direction, VE::Vector3(0, 0, 1));
    EXPECT_EQ(camera->GetRect(), VE::Rect(0.0f, 0.25f, 0.5f, 0.75f));
}
}  // namespace
