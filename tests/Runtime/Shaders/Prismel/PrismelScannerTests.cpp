/*
 * Feeds text to the scanner and compares the tokens, line numbers and messages that come out. Scan
 * loads the text, calls prismel_lex until it returns 0 and describes each token as a string, so a
 * whole sequence can be compared at once. The scanner passes values through the global
 * prismel_lval and finds its string allocator and error list through gParse, which the fixture
 * sets up and clears. Token text must be freed before the next token is read and the buffer
 * deleted after the last one. Many words change their token with the start condition, so the cases
 * test words in sequence and not alone.
 */
#include "Runtime/Core/Memory/StackAllocator.h"
#include "Runtime/Shaders/Prismel/PrismelGrammar.h"
#include "Runtime/Shaders/Prismel/PrismelParseContext.h"
#include "Runtime/Shaders/Prismel/PrismelScanner.h"
#include "Runtime/Shaders/Prismel/ShaderErrors.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace Prismel;

namespace
{
// A token as "CODE" or "CODE:value"; punctuation as the character itself.
std::string Describe(int token)
{
    // Reads the global prismel_lval, so it has to run right after prismel_lex and before the
    // token's text is freed.
    switch (token)
    {
        case IDENTIFIER: return "IDENTIFIER:" + std::string(prismel_lval.text);
        case STRING: return "STRING:" + std::string(prismel_lval.text);
        case PROPERTY_REF: return "PROPERTY_REF:" + std::string(prismel_lval.text);
        case NUMBER:
        {
            char number[32];
            // %g drops trailing zeros, so .25 is shown as 0.25 and 1 as 1.
            std::snprintf(number, sizeof(number), "%g", prismel_lval.number);
            return std::string("NUMBER:") + number;
        }
        case CMP_FUNC: return "CMP_FUNC:" + std::to_string(prismel_lval.integer);
        case BLEND_FACTOR: return "BLEND_FACTOR:" + std::to_string(prismel_lval.integer);
        case BLEND_OP_VALUE: return "BLEND_OP_VALUE:" + std::to_string(prismel_lval.integer);
        case STENCIL_OP_VALUE: return "STENCIL_OP_VALUE:" + std::to_string(prismel_lval.integer);
        case CULL_FACE: return "CULL_FACE:" + std::to_string(prismel_lval.integer);
        case FOG_MODE: return "FOG_MODE:" + std::to_string(prismel_lval.integer);
        case COLOR_MASK_VALUE: return "COLOR_MASK_VALUE:" + std::to_string(prismel_lval.integer);
        case COLOR_MATERIAL_MODE: return "COLOR_MATERIAL_MODE:" + std::to_string(prismel_lval.integer);
        case COMBINER_SOURCE: return "COMBINER_SOURCE:" + std::to_string(prismel_lval.integer);
        case TEXTURE_DIMENSION: return "TEXTURE_DIMENSION:" + std::to_string(prismel_lval.integer);
        case TEXGEN_MODE: return "TEXGEN_MODE:" + std::to_string(prismel_lval.integer);
        case BIND_CHANNEL: return "BIND_CHANNEL:" + std::to_string(prismel_lval.integer);
        case SHADER: return "SHADER";
        case PASS: return "PASS";
        case STENCIL_PASS: return "STENCIL_PASS";
        case STENCIL: return "STENCIL";
        case ZTEST: return "ZTEST";
        case OFF: return "OFF";
        case ON: return "ON";
        case COLOR: return "COLOR";
        case COLORMASK: return "COLORMASK";
        case COLORMATERIAL: return "COLORMATERIAL";
        case SETTEXTURE: return "SETTEXTURE";
        case BIND: return "BIND";
        case FOG: return "FOG";
        case MODE: return "MODE";
        case BLEND: return "BLEND";
        case COMBINE: return "COMBINE";
        case RANGE: return "RANGE";
        case FLOAT: return "FLOAT";
        case VECTOR: return "VECTOR";
        case TEXGEN: return "TEXGEN";
        case EMISSION: return "EMISSION";
        default: break;
    }
    // Codes below 256 are single bytes standing for themselves. The cast brings back the same byte
    // even above 127.
    if (token > 0 && token < 256)
        return std::string(1, static_cast<char>(token));
    // Tokens without a case above are shown by number. The expectations build that string from the
    // constant, as with COMP or CULL, so they hold whatever numbers the grammar assigns.
    return "token" + std::to_string(token);
}

class PrismelScannerTest : public ::testing::Test
{
protected:
    // The scanner has no parameters for these, so the global context must point at this fixture's
    // objects before anything is scanned.
    void SetUp() override
    {
        gParse.tempStrings = &m_Strings;
        gParse.errors = &m_Errors;
    }
    void TearDown() override
    {
        // The pointers refer to members that end with the fixture, so they must not stay behind in
        // the global context.
        gParse.tempStrings = nullptr;
        gParse.errors = nullptr;
    }

    // Every token of the text, each followed by its line when lines is set.
    std::vector<std::string> Scan(const std::string& text, bool lines = false)
    {
        std::vector<std::string> tokens;
        EXPECT_TRUE(prismel_scan_bytes(text.data(), text.size()));
        // Zero is the end of the tokens, whether the text ran out or an error stopped the scan.
        while (const int token = prismel_lex())
        {
            tokens.push_back(Describe(token));
            // The line is read after the token was matched, so a string that spans several lines
            // is given the line it ends on.
            if (lines)
                tokens.back() += "@" + std::to_string(gPrismelLineNumber);
            // Only these three kinds own text from the stack allocator. It is freed before the
            // next token is read, so the blocks never pile up.
            if (token == IDENTIFIER || token == STRING || token == PROPERTY_REF)
                FreeTokenText(prismel_lval.text);
        }
        prismel_delete_current_buffer();
        // Proves that every text was given back, and that a scan which stopped early left nothing
        // allocated.
        EXPECT_TRUE(m_Strings.IsEmpty());
        return tokens;
    }

    // Follows the order of the error list, which is not the order of scanning: errors come before
    // warnings.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> messages;
        for (const ShaderError& error : m_Errors.GetErrors())
            messages.push_back((error.warning ? "warning " : "error ") + std::to_string(error.line) + " " + error.message);
        return messages;
    }

    StackAllocator m_Strings{32768, "ALLOC_TEMP_STRINGS"};
    ShaderErrors m_Errors;
};

typedef std::vector<std::string> Tokens;

// A text and the full token sequence expected from it.
struct ScanCase
{
    const char* text;
    Tokens tokens;
};

TEST_F(PrismelScannerTest, TokensFollowTheStartConditionsInForce)
{
    // A word's meaning depends on what came before it. LEqual is an identifier until ZTest asks
    // for a comparison, then CMP_FUNC:4, and an identifier again afterwards. Mask letters may come
    // in any order and add up: RGBA is 15 and A is 1, while BAR, which lacks only G, is 11. One
    // wrong letter, as in BAX, makes the whole word an identifier. Keywords match in any letter
    // case but only as whole words.
    const ScanCase cases[] = {
        {"Shader SHADER sHaDeR Shaders", {"SHADER", "SHADER", "SHADER", "IDENTIFIER:Shaders"}},
        {"PASS{ PASSX", {"PASS", "{", "IDENTIFIER:PASSX"}},
        {"ON ONX", {"ON", "IDENTIFIER:ONX"}},
        {"LEqual ZTest LEqual LEqual", {"IDENTIFIER:LEqual", "ZTEST", "CMP_FUNC:4", "IDENTIFIER:LEqual"}},
        // The comparison condition stays after "Off": the program and texture-stage keywords are
        // identifiers there until a comparison word ends it.
        {"ZTest Off SetTexture Less", {"ZTEST", "OFF", "IDENTIFIER:SetTexture", "CMP_FUNC:2"}},
        {"ZTest Off Float Cube Vector Less Float", {"ZTEST", "OFF", "IDENTIFIER:Float", "IDENTIFIER:Cube", "IDENTIFIER:Vector", "CMP_FUNC:2", "FLOAT"}},
        {"ColorMask RGB", {"COLORMASK", "COLOR_MASK_VALUE:14"}},
        {"ColorMask 0", {"COLORMASK", "COLOR_MASK_VALUE:0"}},
        {"ColorMask A", {"COLORMASK", "COLOR_MASK_VALUE:1"}},
        {"ColorMask rgba", {"COLORMASK", "COLOR_MASK_VALUE:15"}},
        {"ColorMask [_Mask] A", {"COLORMASK", "PROPERTY_REF:_Mask", "COLOR_MASK_VALUE:1"}},
        // As after "ZTest Off": while a mask is still awaited the stage keywords are identifiers.
        {"ColorMask Off SetTexture [_T] { }", {"COLORMASK", "OFF", "IDENTIFIER:SetTexture", "PROPERTY_REF:_T", "{", "}"}},
        {"ColorMask [_P] SetTexture A SetTexture", {"COLORMASK", "PROPERTY_REF:_P", "IDENTIFIER:SetTexture", "COLOR_MASK_VALUE:1", "SETTEXTURE"}},
        {"ColorMask BAX", {"COLORMASK", "IDENTIFIER:BAX"}},
        {"ColorMask BAR", {"COLORMASK", "COLOR_MASK_VALUE:11"}},
        {"ColorMask Blend", {"COLORMASK", "BLEND"}},
        {"Stencil { Pass Keep Comp Always } Pass", {"STENCIL", "{", "STENCIL_PASS", "STENCIL_OP_VALUE:0", "token" + std::to_string(COMP), "CMP_FUNC:8", "}", "PASS"}},
        {"Stencil { Zero } Zero", {"STENCIL", "{", "STENCIL_OP_VALUE:1", "}", "BLEND_FACTOR:0"}},
        {"Fog { Mode Off }", {"FOG", "{", "MODE", "FOG_MODE:0", "}"}},
        {"Fog { Mode Global Color Range } Off", {"FOG", "{", "MODE", "FOG_MODE:-1", "COLOR", "RANGE", "}", "OFF"}},
        {"SetTexture [_T] { combine texture * previous alpha }",
         {"SETTEXTURE", "PROPERTY_REF:_T", "{", "COMBINE", "COMBINER_SOURCE:1", "*", "COMBINER_SOURCE:4", "}"}},
        {"SetTexture [_T] { combine previous  alpha }",
         {"SETTEXTURE", "PROPERTY_REF:_T", "{", "COMBINE", "COMBINER_SOURCE:0", "IDENTIFIER:alpha", "}"}},
        {"SetTexture [_T] { texGen CubeReflect Bind }",
         {"SETTEXTURE", "PROPERTY_REF:_T", "{", "TEXGEN", "TEXGEN_MODE:4", "BIND", "}"}},
        {"Blend One OneMinusConstantAlpha", {"BLEND", "BLEND_FACTOR:1", "BLEND_FACTOR:0"}},
        {"Blend SrcAlpha OneMinusSrcAlpha", {"BLEND", "BLEND_FACTOR:5", "BLEND_FACTOR:10"}},
        {"BlendOp LogicalOrInverted", {"token" + std::to_string(BLENDOP), "BLEND_OP_VALUE:20"}},
        {"Cull Front Back", {"token" + std::to_string(CULL), "CULL_FACE:1", "CULL_FACE:2"}},
        {"Bind \"color\", color Color", {"BIND", "STRING:color", ",", "BIND_CHANNEL:2", "COLOR"}},
        {"Bind texcoord7 Bind ATTR15 Bind attr3 Bind Normal",
         {"BIND", "BIND_CHANNEL:12", "BIND", "BIND_CHANNEL:28", "BIND", "BIND_CHANNEL:16", "BIND", "BIND_CHANNEL:3"}},
        {"ColorMaterial ( Emission Emission", {"COLORMATERIAL", "COLOR_MATERIAL_MODE:1", "EMISSION"}},
        {"ColorMaterial AmbientAndDiffuse", {"COLORMATERIAL", "COLOR_MATERIAL_MODE:2"}},
        {"[_Main Tex] [a(1),b.c] [1a]", {"PROPERTY_REF:_Main Tex", "PROPERTY_REF:a(1),b.c", "[", "NUMBER:1", "IDENTIFIER:a", "]"}},
        {"1 -2.5 .25 -.5 1abc 1.2.3", {"NUMBER:1", "NUMBER:-2.5", "NUMBER:0.25", "NUMBER:-0.5", "NUMBER:1", "IDENTIFIER:abc", "NUMBER:1.2", "NUMBER:0.3"}},
        {"\"\" \"a\nb\" #x _y", {"STRING:", "STRING:a\nb", "IDENTIFIER:#x", "IDENTIFIER:_y"}},
        {"2D 3D Cube Rect Any", {"TEXTURE_DIMENSION:2", "TEXTURE_DIMENSION:3", "TEXTURE_DIMENSION:4", "TEXTURE_DIMENSION:2", "TEXTURE_DIMENSION:5"}},
        // A texture property without its block leaves the texture condition in force.
        {"2D Color Range Float Vector }", {"TEXTURE_DIMENSION:2", "IDENTIFIER:Color", "IDENTIFIER:Range", "FLOAT", "VECTOR", "}"}},
        {"X // comment\nY", {"IDENTIFIER:X", "IDENTIFIER:Y"}},
        {"/* a /* b */ c */ X", {"IDENTIFIER:X"}},
        {"a ; b", {"IDENTIFIER:a", ";", "IDENTIFIER:b"}},
    };
    // Some texts end with a condition still in force, such as a ColorMask waiting for its value.
    // The next case must start afresh all the same, which relies on Scan closing the buffer each
    // time.
    for (const ScanCase& scanCase : cases)
        EXPECT_EQ(Scan(scanCase.text), scanCase.tokens) << scanCase.text;
    // Covers all the cases together: odd input such as 1.2.3 or [1a] is split into tokens without
    // any message.
    EXPECT_TRUE(Messages().empty());
}

TEST_F(PrismelScannerTest, LineNumbersCountBreaksStringsCommentsAndLineDirectives)
{
    EXPECT_EQ(Scan("a\r\nb\n\nc\n\rd\re", true), (Tokens{"IDENTIFIER:a@1", "IDENTIFIER:b@2", "IDENTIFIER:c@4", "IDENTIFIER:d@5", "IDENTIFIER:e@6"}));
    EXPECT_EQ(Scan("\"x\ny\n\" a /* \n\r\n */ b", true), (Tokens{"STRING:x\ny\n@3", "IDENTIFIER:a@3", "IDENTIFIER:b@5"}));
    // The number applies to the line after the directive, so b is on 40 and not 41.
    EXPECT_EQ(Scan("a\n#LINE 40\nb", true), (Tokens{"IDENTIFIER:a@1", "IDENTIFIER:b@40"}));
    // Blanks between digits are skipped, so "1 2" reads as 12.
    EXPECT_EQ(Scan("#LINE 1 2\nb", true), (Tokens{"IDENTIFIER:b@12"}));
    EXPECT_EQ(Scan("ColorMaterial\n\n Emission", true), (Tokens{"COLORMATERIAL@1", "COLOR_MATERIAL_MODE:1@3"}));
    EXPECT_EQ(Scan("ColorMaterial\r\r\n\n\r Emission\rb", true),
              (Tokens{"COLORMATERIAL@1", "COLOR_MATERIAL_MODE:1@4", "IDENTIFIER:b@5"}));
    // Without digits the number is 0, and the directive also works in lower case.
    EXPECT_EQ(Scan("#line\nb", true), (Tokens{"IDENTIFIER:b@0"}));
    // A number too large for an int is held at INT_MAX and does not wrap.
    EXPECT_EQ(Scan("#LINE 99999999999999999999\nb", true), (Tokens{"IDENTIFIER:b@" + std::to_string(INT_MAX)}));
    // At the end of the text the directive needs no line break; it gives no token and, as the
    // check at the end shows, no message either.
    EXPECT_EQ(Scan("#LINE 7"), Tokens{});
    // Lines past the largest line number stay at it.
    EXPECT_EQ(Scan("#LINE 2147483647\n\"a\nb\" /*\n*/ c\n#WARNING w\nd", true),
              (Tokens{"STRING:a\nb@" + std::to_string(INT_MAX), "IDENTIFIER:c@" + std::to_string(INT_MAX),
                      "IDENTIFIER:d@" + std::to_string(INT_MAX)}));
    // The #WARNING in the last scan is the only message from all the scans above.
    EXPECT_EQ(Messages(), std::vector<std::string>{"warning " + std::to_string(INT_MAX) + " w"});
}

TEST_F(PrismelScannerTest, MessageDirectivesAddWarningsAndErrorsAtTheirLine)
{
    // The directive takes the rest of its line and its line break, and leading blanks are dropped
    // from the message. It may also follow other tokens, as the error after b does.
    EXPECT_EQ(Scan("a\n#WARNING  look here\r\nb #ERROR bad\nc", true), (Tokens{"IDENTIFIER:a@1", "IDENTIFIER:b@3", "IDENTIFIER:c@4"}));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"error 3 bad", "warning 2 look here"}));
}

// An input the scanner gives up on, with the tokens it returned before that and the single message
// it must leave.
struct FailureCase
{
    const char* text;
    Tokens tokens;
    const char* message;
};

TEST_F(PrismelScannerTest, UnterminatedCommentsAndDirectivesEndTheTokens)
{
    const FailureCase cases[] = {
        {"a /* b /* c */", {"IDENTIFIER:a"}, "error 1 Parse error: Block comment not closed (EOF in comment)"},
        {"a\n#WARNING\nb", {"IDENTIFIER:a"}, "error 2 Parse error: #warning not terminated"},
        {"#ERROR  ", {}, "error 1 Parse error: #error not terminated"},
        {"#ERROR runs into the end", {}, "error 1 Parse error: #error not terminated"},
    };
    for (const FailureCase& failure : cases)
    {
        // The list belongs to the fixture and keeps growing over scans, so it is emptied to leave
        // one message for each case.
        m_Errors.Clear();
        EXPECT_EQ(Scan(failure.text), failure.tokens) << failure.text;
        EXPECT_EQ(Messages(), std::vector<std::string>{failure.message}) << failure.text;
    }
}

TEST_F(PrismelScannerTest, ScansAnyBytesWithoutTerminator)
{
    // A NUL byte ends the tokens as the end of the text does; bytes past the length are never read.
    const char text[] = {'a', ' ', 'b', 'c', 'X'};
    // The length stops before the X, so the second token must be "bc" and not "bcX". The array has
    // no terminating zero, which means the scanner has to go by the length alone.
    EXPECT_TRUE(prismel_scan_bytes(text, 4));
    ASSERT_EQ(prismel_lex(), IDENTIFIER);
    // Scan is not used here, so the test frees each text itself, in the same order as Scan would.
    FreeTokenText(prismel_lval.text);
    ASSERT_EQ(prismel_lex(), IDENTIFIER);
    EXPECT_STREQ(prismel_lval.text, "bc");
    FreeTokenText(prismel_lval.text);
    EXPECT_EQ(prismel_lex(), 0);
    prismel_delete_current_buffer();

    // The explicit length keeps the NUL and the b in the string; built from the literal alone it
    // would stop after a.
    EXPECT_EQ(Scan(std::string("a\0b", 3)), Tokens{"IDENTIFIER:a"});
    // A UTF-8 byte order mark is not skipped. Its bytes and the 0xFF come out one by one as tokens
    // with positive codes, which Describe turns back into single characters.
    EXPECT_EQ(Scan("\xEF\xBB\xBF\xFF"), (Tokens{"\xEF", "\xBB", "\xBF", "\xFF"}));
}
}  // namespace
