/*
 * Covers how a gradient is merged into evaluation keys and how it is serialised, along with float
 * to half conversion and the colour space query. A map-backed transfer takes the place of a real
 * serialiser: one instance records what a gradient writes, and a second is given those values,
 * altered where needed, to drive the repair done on reading. The evaluation keys are built into
 * memory filled with a pattern, so entries left unset do not pass for zeros.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Math/FloatToHalf.h"
#include "Runtime/Core/Math/Gradient.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// A stand-in transfer that keeps each leaf by its field path, enough to check the field names,
// order and the read repair.
struct FieldMapTransfer
{
    // Selects the direction of Leaf and has to be set before the object's Transfer runs.
    bool reading = false;
    std::map<std::string, uint32_t> values;
    std::vector<std::string> order;
    std::string prefix;
    int version = 0;
    int aligns = 0;

    bool IsReading() const { return reading; }
    void SetVersion(int v) { version = v; }
    void Align() { ++aligns; }

    // Writing stores the value under its full path and reading casts it back. Both record the
    // visiting order. A path absent from the map reads as 0, because the map's index operator
    // inserts a zero entry.
    template<class T>
    void Leaf(T& value, const char* name)
    {
        std::string path = prefix + name;
        order.push_back(path);
        if (reading)
            value = static_cast<T>(values[path]);
        else
            values[path] = value;
    }
    void Transfer(uint32_t& value, const char* name, uint32_t = 0) { Leaf(value, name); }
    void Transfer(uint16_t& value, const char* name) { Leaf(value, name); }
    void Transfer(uint8_t& value, const char* name) { Leaf(value, name); }
    // Lets the colour transfer its own fields under a longer prefix, which gives paths such as
    // key0.rgba. The old prefix is put back afterwards so that the next field isn't nested under
    // this one.
    void Transfer(ColorRGBA32& value, const char* name)
    {
        std::string saved = prefix;
        prefix += std::string(name) + ".";
        value.Transfer(*this);
        prefix = saved;
    }
};

GradientEvaluationKeys Build(const Gradient& gradient)
{
    GradientEvaluationKeys keys;
    std::memset(&keys, 0xCD, sizeof(keys));
    Gradient::BuildEvaluationKeys(gradient, keys);
    return keys;
}
}

TEST(Gradient, DefaultIsOpaqueWhiteOverTwoEntries)
{
    static_assert(sizeof(GradientEvaluationKeys) == 49 * 4);
    GradientEvaluationKeys keys = Build(Gradient());
    ASSERT_EQ(keys.count, 2u);
    EXPECT_EQ(keys.times[0], 0u);
    EXPECT_EQ(keys.times[1], 65535u);
    EXPECT_EQ(keys.colors[0], 0xFFFFFFFFu);
    EXPECT_EQ(keys.colors[1], 0xFFFFFFFFu);
    // The scale is a fixed-point reciprocal of the distance to the previous entry: 0x1000000 /
    // 65535 is 256 in integer division, plus 1 gives 257.
    EXPECT_EQ(keys.scales[1], 257u);
}

// Colours and alphas share m_Keys but have separate times. Times 0 and 65535 occur in both lists
// and yield one entry each, so with the alpha key at 32768 there are three.
TEST(Gradient, ColourAndAlphaKeysMergeOnOneTimeline)
{
    Gradient gradient;
    gradient.m_Keys[0] = ColorRGBA32(255, 0, 0, 255);
    gradient.m_Keys[1] = ColorRGBA32(0, 0, 255, 0);
    gradient.m_Keys[2] = ColorRGBA32(0, 0, 0, 0);
    gradient.m_ColorTimes[0] = 0;
    gradient.m_ColorTimes[1] = 65535;
    gradient.m_AlphaTimes[0] = 0;
    gradient.m_AlphaTimes[1] = 32768;
    gradient.m_AlphaTimes[2] = 65535;
    gradient.m_NumAlphaKeys = 3;

    GradientEvaluationKeys keys = Build(gradient);
    ASSERT_EQ(keys.count, 3u);
    EXPECT_EQ(keys.times[1], 32768u);
    // No colour key sits at 32768, so red and blue are interpolated to 127 there, while alpha
    // comes straight from its own key, 0.
    EXPECT_EQ(ColorRGBA32::FromUInt32(keys.colors[1]), ColorRGBA32(127, 0, 127, 0));
    EXPECT_EQ(ColorRGBA32::FromUInt32(keys.colors[0]), ColorRGBA32(255, 0, 0, 255));
    EXPECT_EQ(ColorRGBA32::FromUInt32(keys.colors[2]), ColorRGBA32(0, 0, 255, 0));
    EXPECT_EQ(keys.scales[1], 0x1000000u / 32768u + 1);
    EXPECT_EQ(keys.scales[2], 0x1000000u / 32767u + 1);
}

TEST(Gradient, ReadRepairsTooFewAndTooManyKeys)
{
    Gradient source;
    source.m_Keys[0] = ColorRGBA32(10, 20, 30, 40);
    source.m_NumColorKeys = 1;
    source.m_NumAlphaKeys = 0;
    // A value the repair has to overwrite: the second key it creates belongs at the end, 65535.
    source.m_ColorTimes[1] = 500;

    FieldMapTransfer writer;
    source.Transfer(writer);
    EXPECT_EQ(writer.order.front(), "key0.rgba");
    // Eight colours come first (0 to 7), then eight colour times (8 to 15), then the alpha times.
    // All slots are written, whatever the key counts.
    EXPECT_EQ(writer.order[8], "ctime0");
    EXPECT_EQ(writer.order[16], "atime0");
    EXPECT_EQ(writer.order.back(), "m_NumAlphaKeys");
    EXPECT_EQ(writer.version, 2);
    EXPECT_EQ(writer.aligns, 1);

    FieldMapTransfer reader;
    reader.reading = true;
    reader.values = writer.values;
    Gradient read;
    read.Transfer(reader);
    EXPECT_EQ(read.m_NumColorKeys, 2);
    EXPECT_EQ(read.m_NumAlphaKeys, 2);
    // The only colour key is duplicated, which keeps the gradient constant.
    EXPECT_EQ(read.m_Keys[1], ColorRGBA32(10, 20, 30, 40));
    EXPECT_EQ(read.m_ColorTimes[1], 65535);
    EXPECT_EQ(read.m_AlphaTimes[1], 65535);

    // Both counts are above the limit of 8, yet a single message is expected for the whole read.
    reader.values["m_NumColorKeys"] = 200;
    reader.values["m_NumAlphaKeys"] = 9;
    ConsoleCapture console;
    read.Transfer(reader);
    EXPECT_EQ(console.LinesContaining("Gradient: stored key count above 8"), 1);
    EXPECT_EQ(read.m_NumColorKeys, 8);
    EXPECT_EQ(read.m_NumAlphaKeys, 8);
    // Eight colour times and eight alpha times that all differ make at most 16 entries.
    EXPECT_LE(Build(read).count, 16u);
}

TEST(FloatToHalf, ConvertsByTable)
{
    FloatToHalfTables tables = {};
    InitFloatToHalfTables(tables);
    EXPECT_EQ(tables.filled, 1);
    struct Case { float value; uint16_t half; };
    const Case cases[] = {
        { 1.0f, 0x3C00 }, { -2.0f, 0xC000 }, { 0.0f, 0x0000 }, { -0.0f, 0x8000 },
        { 65504.0f, 0x7BFF }, { 65536.0f, 0x7C00 }, { 1e10f, 0x7C00 },
        { 0.00000095367431640625f /* 2^-20 */, 0x0010 }, { 6.103515625e-05f /* 2^-14 */, 0x0400 },
        { 1e-10f, 0x0000 }, { INFINITY, 0x7C00 }, { 1.0009765625f, 0x3C01 }, { 1.00048828125f, 0x3C00 },
    };
    // The table covers the edges: 65504 is the largest finite half and 65536 becomes infinity,
    // 2^-14 is the smallest normal half, and 2^-20 is subnormal, 16 steps of 2^-24. 1 + 2^-11 lies
    // halfway between two halves and goes down to 0x3C00.
    for (const Case& c : cases)
        EXPECT_EQ(ConvertFloatToHalf(tables, c.value), c.half) << c.value;
    uint16_t nan = ConvertFloatToHalf(tables, NAN);
    // A NaN has all exponent bits set and a mantissa other than zero. The exact mantissa is left
    // open.
    EXPECT_EQ(nan & 0x7C00, 0x7C00);
    EXPECT_NE(nan & 0x03FF, 0);
}

TEST(ColorSpace, AnswersMinusOneWithoutPlayerSettings)
{
    EXPECT_EQ(GetActiveColorSpace(), -1);
    {
        ScopedInstall linear(gActiveColorSpaceQuery, [] { return 1; });
        EXPECT_EQ(GetActiveColorSpace(), 1);
    }
    // Leaving the scope has removed the installed query, so the answer is -1 again.
    EXPECT_EQ(GetActiveColorSpace(), -1);
}
