/*
 * Describes to the Dorvan runtime the records that scripts and native engine code exchange, and
 * checks at compile time the layout of those whose size or offsets are asserted. Each definition
 * block pairs a managed field name with a C++ member, so a field can be found by name while native
 * code goes by its position in memory. Gradient is the one class among the value types: it is
 * created and released through native calls. RegisterExchangeRecordClasses hands the whole set to
 * the runtime, so a new record needs both a definition block and an entry in that list.
 */
#include "Scripts/Engine/Records/ExchangeRecords.h"

#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Sprites/Sprite.h"

#include <cstddef>

namespace VornaEngine
{
using namespace SocialPlatforms::GameCenter;

// Three-float position and normal take 12 bytes each, the colour 4, the two uv pairs 8 each and
// the tangent 16: 12 + 12 + 4 + 8 + 8 + 16 = 60. Padding or an added member would shift every
// later vertex in an array that native code walks.
static_assert(sizeof(UIVertex) == 60, "packed 60-byte canvas vertices");
static_assert(sizeof(UICharInfo) == 12 && sizeof(UILineInfo) == 8, "the text generator's records");
static_assert(sizeof(Keyframe) == 16, "curve keys");
// Six four-byte members with no gaps. m_Loop is an int32_t rather than a bool, which keeps the
// last slot at full width.
static_assert(sizeof(AnimatorStateInfo) == 24, "the animator's state record");
// With 8-byte pointers the two strings fill bytes 0 to 15 and isFriend 16 to 19. Four bytes of
// padding then align image at 24, so the assertion fails on a build with 4-byte pointers.
static_assert(sizeof(GcUserProfileData) == 32 && offsetof(GcUserProfileData, image) == 24, "profile record");
// Five pointers take 40 bytes, m_Hidden sits at 40 and m_Points at 44, so the record ends at 48
// without padding.
static_assert(sizeof(GcAchievementDescriptionData) == 48 && offsetof(GcAchievementDescriptionData, m_Points) == 44,
              "description record");
// The double needs 8-byte alignment and lands at 8, right after the pointer. The flags follow at
// 16 and 20 and the date at 24; four bytes of tail padding round the size up to 32.
static_assert(sizeof(GcAchievementData) == 32 && offsetof(GcAchievementData, m_LastReportedDate) == 24,
              "achievement record");
// The halves sit at 8 and 12 and the date at 16. Padding after the date puts m_FormattedValue at
// 24, and padding after m_Rank brings the size from 44 to 48.
static_assert(sizeof(GcScoreData) == 48 && offsetof(GcScoreData, m_FormattedValue) == 24 &&
                  offsetof(GcScoreData, m_Rank) == 40,
              "score record");

DORVAN_DEFINE_VALUE_TYPE(UIVertex, "VornaEngine", "UIVertex", kEngineAssemblyName)
{
    c.Field("position", &UIVertex::position);
    c.Field("normal", &UIVertex::normal);
    c.Field("color", &UIVertex::color);
    c.Field("uv0", &UIVertex::uv0);
    c.Field("uv1", &UIVertex::uv1);
    c.Field("tangent", &UIVertex::tangent);
}

DORVAN_DEFINE_VALUE_TYPE(UICharInfo, "VornaEngine", "UICharInfo", kEngineAssemblyName)
{
    c.Field("cursorPos", &UICharInfo::cursorPos);
    c.Field("charWidth", &UICharInfo::charWidth);
}

DORVAN_DEFINE_VALUE_TYPE(UILineInfo, "VornaEngine", "UILineInfo", kEngineAssemblyName)
{
    c.Field("startCharIdx", &UILineInfo::startCharIdx);
    c.Field("height", &UILineInfo::height);
}

// The members are public in C++ but are registered as private, so the runtime's view of their
// access comes from the flag and not from the struct. The four-value Ctor is registered as well,
// and Make runs that same Ctor for C++ callers.
DORVAN_DEFINE_VALUE_TYPE(Keyframe, "VornaEngine", "Keyframe", kEngineAssemblyName)
{
    c.Field("m_Time", &Keyframe::m_Time, dorvan::kFieldPrivate);
    c.Field("m_Value", &Keyframe::m_Value, dorvan::kFieldPrivate);
    c.Field("m_InTangent", &Keyframe::m_InTangent, dorvan::kFieldPrivate);
    c.Field("m_OutTangent", &Keyframe::m_OutTangent, dorvan::kFieldPrivate);
    c.Constructor<&Keyframe::Ctor>();
}

// The native call gets the object itself rather than m_Ptr, and nothing on the C++ side assigns
// the handle. The binding is a function-local static, built on the first call and reused by later
// gradients.
void Gradient::Ctor()
{
    static dorvan::InternalCall<void(Gradient*)> s_Init("VornaEngine.Gradient::Init()");
    s_Init(this);
}

// Counterpart of Ctor, registered below as the finalizer, so the runtime decides when the native
// side is released. Calling it by hand as well would run the native cleanup twice for one object.
void Gradient::Finalize()
{
    static dorvan::InternalCall<void(Gradient*)> s_Cleanup("VornaEngine.Gradient::Cleanup()");
    s_Cleanup(this);
}

// m_Ptr is registered under its own name like the record fields. The constructor and finalizer are
// registered together because the first acquires what the second gives back.
DORVAN_DEFINE_CLASS(Gradient, "VornaEngine", "Gradient", kEngineAssemblyName, dorvan::Object)
{
    c.Field("m_Ptr", &Gradient::m_Ptr, dorvan::kFieldPrivate);
    c.Constructor<&Gradient::Ctor>();
    c.Finalizer<&Gradient::Finalize>();
}

DORVAN_DEFINE_VALUE_TYPE(CharacterInfo, "VornaEngine", "CharacterInfo", kEngineAssemblyName)
{
    c.Field("index", &CharacterInfo::index);
    c.Field("uv", &CharacterInfo::uv);
    c.Field("vert", &CharacterInfo::vert);
    c.Field("width", &CharacterInfo::width);
    c.Field("size", &CharacterInfo::size);
    c.Field("style", &CharacterInfo::style);
    c.Field("flipped", &CharacterInfo::flipped);
}

DORVAN_DEFINE_VALUE_TYPE(GradientColorKey, "VornaEngine", "GradientColorKey", kEngineAssemblyName)
{
    c.Field("color", &GradientColorKey::color);
    c.Field("time", &GradientColorKey::time);
}

DORVAN_DEFINE_VALUE_TYPE(GradientAlphaKey, "VornaEngine", "GradientAlphaKey", kEngineAssemblyName)
{
    c.Field("alpha", &GradientAlphaKey::alpha);
    c.Field("time", &GradientAlphaKey::time);
}

// Registration order follows the struct's declaration order. Here normalizedTime, length and
// tagHash are private too, although their names lack the m_ prefix of the others.
DORVAN_DEFINE_VALUE_TYPE(AnimatorStateInfo, "VornaEngine", "AnimatorStateInfo", kEngineAssemblyName)
{
    c.Field("m_NameHash", &AnimatorStateInfo::m_NameHash, dorvan::kFieldPrivate);
    c.Field("m_PathHash", &AnimatorStateInfo::m_PathHash, dorvan::kFieldPrivate);
    c.Field("normalizedTime", &AnimatorStateInfo::normalizedTime, dorvan::kFieldPrivate);
    c.Field("length", &AnimatorStateInfo::length, dorvan::kFieldPrivate);
    c.Field("tagHash", &AnimatorStateInfo::tagHash, dorvan::kFieldPrivate);
    c.Field("m_Loop", &AnimatorStateInfo::m_Loop, dorvan::kFieldPrivate);
}

DORVAN_DEFINE_VALUE_TYPE(AnimatorTransitionInfo, "VornaEngine", "AnimatorTransitionInfo", kEngineAssemblyName)
{
    c.Field("m_NameHash", &AnimatorTransitionInfo::m_NameHash, dorvan::kFieldPrivate);
    c.Field("m_CustomNameHash", &AnimatorTransitionInfo::m_CustomNameHash, dorvan::kFieldPrivate);
    c.Field("normalizedTime", &AnimatorTransitionInfo::normalizedTime, dorvan::kFieldPrivate);
}

DORVAN_DEFINE_VALUE_TYPE(SkeletonBone, "VornaEngine", "SkeletonBone", kEngineAssemblyName)
{
    c.Field("name", &SkeletonBone::name);
    c.Field("position", &SkeletonBone::position);
    c.Field("rotation", &SkeletonBone::rotation);
    c.Field("scale", &SkeletonBone::scale);
    c.Field("transformModified", &SkeletonBone::transformModified);
}

DORVAN_DEFINE_VALUE_TYPE(HumanLimit, "VornaEngine", "HumanLimit", kEngineAssemblyName)
{
    c.Field("m_Min", &HumanLimit::m_Min, dorvan::kFieldPrivate);
    c.Field("m_Max", &HumanLimit::m_Max, dorvan::kFieldPrivate);
    c.Field("m_Center", &HumanLimit::m_Center, dorvan::kFieldPrivate);
    c.Field("m_AxisLength", &HumanLimit::m_AxisLength, dorvan::kFieldPrivate);
    c.Field("m_UseDefaultValues", &HumanLimit::m_UseDefaultValues, dorvan::kFieldPrivate);
}

// limit is a whole HumanLimit embedded by value, so any change to that struct's size also changes
// the size of this record.
DORVAN_DEFINE_VALUE_TYPE(HumanBone, "VornaEngine", "HumanBone", kEngineAssemblyName)
{
    c.Field("m_BoneName", &HumanBone::m_BoneName, dorvan::kFieldPrivate);
    c.Field("m_HumanName", &HumanBone::m_HumanName, dorvan::kFieldPrivate);
    c.Field("limit", &HumanBone::limit);
}

DORVAN_DEFINE_VALUE_TYPE(GcUserProfileData, "VornaEngine.SocialPlatforms.GameCenter", "GcUserProfileData",
                         kEngineAssemblyName)
{
    c.Field("userName", &GcUserProfileData::userName);
    c.Field("userID", &GcUserProfileData::userID);
    c.Field("isFriend", &GcUserProfileData::isFriend);
    c.Field("image", &GcUserProfileData::image);
}

DORVAN_DEFINE_VALUE_TYPE(GcAchievementDescriptionData, "VornaEngine.SocialPlatforms.GameCenter",
                         "GcAchievementDescriptionData", kEngineAssemblyName)
{
    c.Field("m_Identifier", &GcAchievementDescriptionData::m_Identifier);
    c.Field("m_Title", &GcAchievementDescriptionData::m_Title);
    c.Field("m_Image", &GcAchievementDescriptionData::m_Image);
    c.Field("m_AchievedDescription", &GcAchievementDescriptionData::m_AchievedDescription);
    c.Field("m_UnachievedDescription", &GcAchievementDescriptionData::m_UnachievedDescription);
    c.Field("m_Hidden", &GcAchievementDescriptionData::m_Hidden);
    c.Field("m_Points", &GcAchievementDescriptionData::m_Points);
}

DORVAN_DEFINE_VALUE_TYPE(GcAchievementData, "VornaEngine.SocialPlatforms.GameCenter", "GcAchievementData",
                         kEngineAssemblyName)
{
    c.Field("m_Identifier", &GcAchievementData::m_Identifier);
    c.Field("m_PercentCompleted", &GcAchievementData::m_PercentCompleted);
    c.Field("m_Completed", &GcAchievementData::m_Completed);
    c.Field("m_Hidden", &GcAchievementData::m_Hidden);
    c.Field("m_LastReportedDate", &GcAchievementData::m_LastReportedDate);
}

// The score is registered as two separate int32 fields, and Value() joins them. A high half of 1
// and a low half of 2 give 4294967298; a high half of 0 and a low half of -1 give 4294967295,
// because the low half is widened as unsigned.
DORVAN_DEFINE_VALUE_TYPE(GcScoreData, "VornaEngine.SocialPlatforms.GameCenter", "GcScoreData", kEngineAssemblyName)
{
    c.Field("m_Category", &GcScoreData::m_Category);
    c.Field("m_ValueLow", &GcScoreData::m_ValueLow);
    c.Field("m_ValueHigh", &GcScoreData::m_ValueHigh);
    c.Field("m_Date", &GcScoreData::m_Date);
    c.Field("m_FormattedValue", &GcScoreData::m_FormattedValue);
    c.Field("m_PlayerID", &GcScoreData::m_PlayerID);
    c.Field("m_Rank", &GcScoreData::m_Rank);
}

// The list holds the addresses of the StaticClass functions and does not call them here.
void RegisterExchangeRecordClasses()
{
    dorvan::RegisterClasses({&UIVertex::StaticClass, &UICharInfo::StaticClass, &UILineInfo::StaticClass,
                             &Keyframe::StaticClass, &CharacterInfo::StaticClass, &Gradient::StaticClass, &GradientColorKey::StaticClass, &GradientAlphaKey::StaticClass,
                             &AnimatorStateInfo::StaticClass, &AnimatorTransitionInfo::StaticClass,
                             &SkeletonBone::StaticClass, &HumanLimit::StaticClass, &HumanBone::StaticClass,
                             &GcUserProfileData::StaticClass, &GcAchievementDescriptionData::StaticClass,
                             &GcAchievementData::StaticClass, &GcScoreData::StaticClass});
}
}  // namespace VornaEngine
