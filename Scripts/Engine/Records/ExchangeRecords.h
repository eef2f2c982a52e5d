#pragma once

// Value records that native code reads and writes in place: their field order, widths and offsets are
// shared with the engine. Their accessors and conversions belong to the classes that use them.

#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/Quaternion.h"
#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Engine/Math/Vector.h"

namespace VornaEngine
{
class Texture2D;

// One vertex of canvas geometry (60 bytes).
struct UIVertex
{
    DORVAN_CLASS(UIVertex)
public:
    Vector3 position;
    Vector3 normal;
    Color32 color;
    Vector2 uv0;
    Vector2 uv1;
    Vector4 tangent;

    // Position (0, 0, 0), normal (0, 0, -1), opaque white, uv0 and uv1 (0, 0), tangent (1, 0, 0, -1).
    static const UIVertex defaultVertex;
};

// A generated character: its cursor position and width (12 bytes).
struct UICharInfo
{
    DORVAN_CLASS(UICharInfo)
public:
    Vector2 cursorPos;
    float charWidth;
};

// A generated line: its first character and its height (8 bytes).
struct UILineInfo
{
    DORVAN_CLASS(UILineInfo)
public:
    int32_t startCharIdx;
    int32_t height;
};

// A key of an animation curve (16 bytes); an infinite slope marks a step.
struct Keyframe
{
    DORVAN_CLASS(Keyframe)
public:
    float m_Time;
    float m_Value;
    float m_InTangent;
    float m_OutTangent;

    // The constructor with all four values.
    void Ctor(float time, float value, float inTangent, float outTangent)
    {
        m_Time = time;
        m_Value = value;
        m_InTangent = inTangent;
        m_OutTangent = outTangent;
    }
    static Keyframe Make(float time, float value, float inTangent, float outTangent)
    {
        Keyframe key;
        key.Ctor(time, value, inTangent, outTangent);
        return key;
    }
};

// What a font fills for one character; its native form keeps flipped as one byte.
struct CharacterInfo
{
    DORVAN_CLASS(CharacterInfo)
public:
    int32_t index;
    Rect uv;
    Rect vert;
    float width;
    int32_t size;
    int32_t style;
    bool flipped;
};

struct GradientColorKey
{
    DORVAN_CLASS(GradientColorKey)
public:
    Color color;
    float time;
};

struct GradientAlphaKey
{
    DORVAN_CLASS(GradientAlphaKey)
public:
    float alpha;
    float time;
};

// Owns a native gradient from construction until finalisation; no managed call reads its keys.
class Gradient : public dorvan::Object
{
    DORVAN_CLASS(Gradient)
public:
    void* m_Ptr;
    void Ctor();
    void Finalize();
};

// The state of an animator layer, filled by the native animator (24 bytes).
struct AnimatorStateInfo
{
    DORVAN_CLASS(AnimatorStateInfo)
public:
    int32_t m_NameHash;
    int32_t m_PathHash;
    float normalizedTime;
    float length;
    int32_t tagHash;
    int32_t m_Loop;

    int32_t pathHash() const { return m_PathHash; }
    bool loop() const { return m_Loop != 0; }
};

struct AnimatorTransitionInfo
{
    DORVAN_CLASS(AnimatorTransitionInfo)
public:
    int32_t m_NameHash;
    int32_t m_CustomNameHash;
    float normalizedTime;
};

// One bone of an avatar's skeleton.
struct SkeletonBone
{
    DORVAN_CLASS(SkeletonBone)
public:
    dorvan::String* name;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
    int32_t transformModified;
};

// The limits of a human bone.
struct HumanLimit
{
    DORVAN_CLASS(HumanLimit)
public:
    Vector3 m_Min;
    Vector3 m_Max;
    Vector3 m_Center;
    float m_AxisLength;
    int32_t m_UseDefaultValues;
};

// A skeleton bone mapped to a human bone.
struct HumanBone
{
    DORVAN_CLASS(HumanBone)
public:
    dorvan::String* m_BoneName;
    dorvan::String* m_HumanName;
    HumanLimit limit;
};

namespace SocialPlatforms
{
class ScoreEntry;
}

namespace SocialPlatforms::GameCenter
{
// Records in which the native social-platform side hands players, achievements and scores over. Dates are
// whole seconds since 1970-01-01 00:00:00; a 64-bit score travels as two 32-bit halves.
struct GcUserProfileData
{
    DORVAN_CLASS(GcUserProfileData)
public:
    dorvan::String* userName;
    dorvan::String* userID;
    int32_t isFriend;  // 1 for a friend of the local player
    Texture2D* image;
};

struct GcAchievementDescriptionData
{
    DORVAN_CLASS(GcAchievementDescriptionData)
public:
    dorvan::String* m_Identifier;
    dorvan::String* m_Title;
    Texture2D* m_Image;
    dorvan::String* m_AchievedDescription;
    dorvan::String* m_UnachievedDescription;
    int32_t m_Hidden;
    int32_t m_Points;
};

struct GcAchievementData
{
    DORVAN_CLASS(GcAchievementData)
public:
    dorvan::String* m_Identifier;
    double m_PercentCompleted;
    int32_t m_Completed;
    int32_t m_Hidden;
    int32_t m_LastReportedDate;
};

struct GcScoreData
{
    DORVAN_CLASS(GcScoreData)
public:
    dorvan::String* m_Category;
    int32_t m_ValueLow;
    int32_t m_ValueHigh;
    int32_t m_Date;
    dorvan::String* m_FormattedValue;
    dorvan::String* m_PlayerID;
    int32_t m_Rank;

    // The high half's top bit is the sign; the low half counts as unsigned.
    int64_t Value() const
    {
        return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(m_ValueHigh)) << 32) |
                                    static_cast<uint32_t>(m_ValueLow));
    }
    // The score that scripts receive; the date is 1970-01-01 00:00:00 plus the date field.
    ScoreEntry* ToScore() const;
};
}  // namespace SocialPlatforms::GameCenter

// Lists the records above with the engine API's classes.
void RegisterExchangeRecordClasses();
}  // namespace VornaEngine
