// The managed side of player preferences over a store that may refuse: setters raise on a refusal, the
// short getters supply their defaults. The user-defaults binding lives in a library above this one (its
// typed storage rules are tested there); recording functions stand in for it under the same names.

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Scripts/Engine/Prefs/PlayerPrefs.h"
#include "tests/Scripts/Engine/Math/ManagedRaise.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using VornaEngine::PlayerPrefs;
using dorvan::NewStringUtf8;

// The answer of all three setter doubles. SetUp puts it back to true because the refusal test
// leaves it false.
bool gAccept = true;
// The default that the GetString double last received. A null is stored as "<null>", so it can be
// told apart from the empty text.
std::string gLastDefault;
// Starts at -1 so that a later 0 can only come from a call that passed 0.
float gLastFloatDefault = -1.0f;

int32_t TrySetInt(dorvan::String*, int32_t)
{
    return gAccept ? 1 : 0;
}

int32_t TrySetFloat(dorvan::String*, float)
{
    return gAccept ? 1 : 0;
}

int32_t TrySetString(dorvan::String*, dorvan::String*)
{
    return gAccept ? 1 : 0;
}

// Behaves like a store that lacks the key: the default comes straight back, so a test sees both
// what was passed and what the caller gets.
dorvan::String* GetString(dorvan::String*, dorvan::String* defaultValue)
{
    gLastDefault = defaultValue == nullptr ? "<null>" : dorvan::ToUtf8(defaultValue);
    return defaultValue;
}

float GetFloat(dorvan::String*, float defaultValue)
{
    gLastFloatDefault = defaultValue;
    return defaultValue;
}

class PlayerPrefsApiTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gAccept = true;
        // The casts drop the function types, so each double's signature has to be kept in step
        // with its internal call by hand.
        const InternalCallBinding doubles[] = {
            {"VornaEngine.PlayerPrefs::TrySetInt", reinterpret_cast<const void*>(&TrySetInt)},
            {"VornaEngine.PlayerPrefs::TrySetFloat", reinterpret_cast<const void*>(&TrySetFloat)},
            {"VornaEngine.PlayerPrefs::TrySetSetString", reinterpret_cast<const void*>(&TrySetString)},
            {"VornaEngine.PlayerPrefs::GetString", reinterpret_cast<const void*>(&GetString)},
            {"VornaEngine.PlayerPrefs::GetFloat", reinterpret_cast<const void*>(&GetFloat)},
        };
        RegisterInternalCalls(doubles);
    }
};

TEST_F(PlayerPrefsApiTest, EverySetterRaisesTheStoresExceptionWhenTheStoreRefuses)
{
    dorvan::String* key = NewStringUtf8("coins");
    // With the store accepting, the three setters must pass quietly; a raise here would end the
    // test.
    PlayerPrefs::SetInt(key, 3);
    PlayerPrefs::SetFloat(key, 3.5f);
    PlayerPrefs::SetString(key, NewStringUtf8("three"));
    gAccept = false;
    std::string messages[3];
    int index = 0;
    // The unary plus turns each captureless lambda into a plain function pointer. All three then
    // share one type, which the braced list needs.
    for (auto set : {+[](dorvan::String* k) { PlayerPrefs::SetInt(k, 1); },
                     +[](dorvan::String* k) { PlayerPrefs::SetFloat(k, 1.0f); },
                     +[](dorvan::String* k) { PlayerPrefs::SetString(k, NewStringUtf8("one")); }})
    {
        try
        {
            set(key);
            // Records the failure without leaving the loop, so the remaining setters are still
            // tried.
            ADD_FAILURE() << "setter " << index << " raised nothing";
        }
        catch (const dorvan::ManagedThrow& thrown)
        {
            EXPECT_EQ(thrown.Get()->GetClass(), VornaEngine::PlayerPrefsException::StaticClass());
            messages[index] = dorvan::ToUtf8(thrown.Get()->GetMessage());
        }
        ++index;
    }
    // Without this check, three empty messages would also compare equal below.
    EXPECT_FALSE(messages[0].empty());
    EXPECT_EQ(messages[0], messages[1]) << "one fixed message";
    EXPECT_EQ(messages[1], messages[2]);
    // The store still refuses here, yet the try form returns false instead of raising.
    EXPECT_FALSE(PlayerPrefs::TrySetInt(key, 1)) << "the try form answers the store's result";
}

TEST_F(PlayerPrefsApiTest, TheShortGettersPassTheirDefaults)
{
    dorvan::String* text = PlayerPrefs::GetString(NewStringUtf8("missing"));
    EXPECT_EQ(gLastDefault, "") << "the empty text, not null";
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(PlayerPrefs::GetFloat(NewStringUtf8("missing")), 0.0f);
    EXPECT_EQ(gLastFloatDefault, 0.0f);
}
}  // namespace
