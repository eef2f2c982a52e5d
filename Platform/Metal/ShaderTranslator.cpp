/*
 * Turns Metal shader source into one complete GLSL ES 3.00 text for each vertex or fragment
 * function that has a body. Translate builds a Translator, which tokenizes the source, parses the
 * top level into structures, constants and functions, and keeps bodies as ranges of token indices.
 * Parsing has to finish first, because each entry point then rewrites those ranges using the
 * structure offsets computed on the way. Constant buffers become uvec4 uniform arrays read word by
 * word, and a texture and sampler used together become one combined sampler. The first error is
 * thrown as CompileError and ends the whole translation.
 */
#include "Platform/Metal/ShaderTranslator.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

namespace mtl::shader
{
namespace
{
// Comments, spaces and preprocessor lines leave no token, so the line stored here is what error
// messages use to locate a problem. The text keeps the source spelling, except that attributes
// lose their whitespace.
struct Token
{
    enum Kind : uint8_t
    {
        kIdent,
        kNumber,
        kPunct,
        kAttribute,   // the text between [[ and ]]
        kEnd,
    };
    Kind kind = kEnd;
    std::string text;
    int line = 0;
};

// Thrown inside the translator only; Translate turns it into the compiler-style message.
struct CompileError
{
    int line;
    std::string message;
};

// Being noreturn lets functions such as SkipBalanced end on this call without returning a value.
// The message is taken by value, so callers can assemble it from token text on the spot.
[[noreturn]] void Fail(int line, std::string message)
{
    throw CompileError{line, std::move(message)};
}

// One loop in which each branch consumes input and goes back to the top, without backtracking. The
// order of the branches matters: comments are tried before the punctuation that contains a slash,
// and a double bracket before a single one. An unknown character, or an unclosed comment or
// attribute, fails with the line reached so far.
std::vector<Token> Tokenize(const std::string& text)
{
    // Longer spellings stand before their own prefixes, because the first match wins. With "<<"
    // ahead of "<<=", the text "a <<= 1" would split into "<<" and "=".
    static const char* const kLongPuncts[] = {"<<=", ">>=", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||", "++",
                                              "--",  "+=",  "-=", "*=", "/=", "%=", "&=", "|=", "^=", "->", "::"};
    std::vector<Token> tokens;
    int line = 1;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n)
    {
        const char c = text[i];
        if (c == '\n')
        {
            ++line;
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c)))
        {
            ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '/')
        {
            // The newline itself is not consumed, here or after a directive, so that the first
            // branch of the loop still counts it.
            while (i < n && text[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && text[i + 1] == '*')
        {
            const size_t end = text.find("*/", i + 2);
            if (end == std::string::npos)
                Fail(line, "unterminated /* comment");
            // Jumping to the end of the comment bypasses the branch that counts newlines, so they
            // are added here; otherwise later errors would report too small a line.
            for (size_t k = i; k < end; ++k)
                line += text[k] == '\n';
            i = end + 2;
            continue;
        }
        if (c == '#')
        {
            size_t end = text.find('\n', i);
            if (end == std::string::npos)
                end = n;
            const std::string directive = text.substr(i, end - i);
            if (directive.rfind("#include", 0) != 0 && directive.rfind("#pragma", 0) != 0)
                Fail(line, "unsupported preprocessor directive '" + directive + "'");
            i = end;
            continue;
        }
        // A double bracket is an attribute wherever it stands. A nested index such as a[b[0]] is
        // not affected: its opening brackets are apart, and its closing pair reaches the
        // punctuation branch as two separate tokens.
        if (c == '[' && i + 1 < n && text[i + 1] == '[')
        {
            const size_t end = text.find("]]", i + 2);
            if (end == std::string::npos)
                Fail(line, "expected ']]'");
            std::string inner = text.substr(i + 2, end - i - 2);
            std::string compact;
            // Without whitespace, "buffer( 3 )" and "buffer(3)" are the same text. AttributeIndex
            // and the direct comparisons with names such as "position" depend on that.
            for (char ch : inner)
                if (!std::isspace(static_cast<unsigned char>(ch)))
                    compact += ch;
            tokens.push_back({Token::kAttribute, compact, line});
            i = end + 2;
            continue;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_')
        {
            size_t end = i;
            while (end < n && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
                ++end;
            tokens.push_back({Token::kIdent, text.substr(i, end - i), line});
            i = end;
            continue;
        }
        // A dot starts a number when a digit follows, so ".5" is a number while the dot in "v.x"
        // stays punctuation.
        if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(text[i + 1]))))
        {
            size_t end = i;
            if (c == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X'))
            {
                end += 2;
                while (end < n && std::isxdigit(static_cast<unsigned char>(text[end])))
                    ++end;
            }
            else
            {
                while (end < n && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.'))
                    ++end;
                if (end < n && (text[end] == 'e' || text[end] == 'E'))
                {
                    ++end;
                    if (end < n && (text[end] == '+' || text[end] == '-'))
                        ++end;
                    while (end < n && std::isdigit(static_cast<unsigned char>(text[end])))
                        ++end;
                }
            }
            // Suffix letters stay in the token, so "1.5e-3f" is a single number. TranslateRange
            // later strips or rejects them.
            while (end < n && std::isalpha(static_cast<unsigned char>(text[end])))
                ++end;
            tokens.push_back({Token::kNumber, text.substr(i, end - i), line});
            i = end;
            continue;
        }
        bool matched = false;
        for (const char* punct : kLongPuncts)
        {
            const size_t length = std::char_traits<char>::length(punct);
            // compare clips the range at the end of the text, so testing a three-character
            // operator near the end reads nothing past it and simply fails to match.
            if (text.compare(i, length, punct) == 0)
            {
                tokens.push_back({Token::kPunct, punct, line});
                i += length;
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        if (std::string("{}()[];,.<>+-*/%=!&|^~?:").find(c) == std::string::npos)
            Fail(line, std::string("unexpected character '") + c + "'");
        tokens.push_back({Token::kPunct, std::string(1, c), line});
        ++i;
    }
    // The closing token means the vector is not empty even for empty source. Peek falls back on
    // it, and the parsing loops stop at it.
    tokens.push_back({Token::kEnd, "", line});
    return tokens;
}

// ---- types and the platform's layout rules ----

enum class Scalar : uint8_t
{
    kFloat,
    kHalf,
    kInt,
    kUInt,
    kBool,
    kShort,
    kUShort,
    kChar,
    kUChar,
};

// Structure, texture, sampler and void types leave the scalar fields at their defaults, which
// describe a single float. Code that reads scalar or components therefore has to look at the flags
// first.
struct Type
{
    bool isStruct = false;
    std::string structName;
    Scalar scalar = Scalar::kFloat;
    int components = 1;   // vector width (rows of a matrix column)
    int columns = 0;      // 0 = not a matrix
    // Matters for buffer layout and loads, but not for the GLSL type: packed_float3 and float3
    // both become vec3, while taking 12 and 16 bytes in a buffer.
    bool packed = false;
    bool isTexture = false;
    bool cubeTexture = false;
    bool volumeTexture = false;
    bool isSampler = false;
    bool isVoid = false;
};

// Counts bytes in buffer memory, which can be fewer than the GLSL value needs: a short takes 2
// bytes here although it becomes a 32-bit int. The default covers bool, char and uchar.
int ScalarSize(Scalar scalar)
{
    switch (scalar)
    {
        case Scalar::kFloat:
        case Scalar::kInt:
        case Scalar::kUInt:
            return 4;
        case Scalar::kHalf:
        case Scalar::kShort:
        case Scalar::kUShort:
            return 2;
        default:
            return 1;
    }
}

bool IsFloatScalar(Scalar scalar)
{
    return scalar == Scalar::kFloat || scalar == Scalar::kHalf;
}

// Splits a name into an optional packed_ prefix, a scalar name and a size tail, and returns
// nothing when they don't fit together. "float4x3" gives scalar float with 4 columns of 3
// components. Callers also use it as a test for whether a name is built in.
std::optional<Type> ParseBuiltinType(const std::string& name)
{
    static const std::pair<const char*, Scalar> kScalars[] = {
        {"float", Scalar::kFloat}, {"half", Scalar::kHalf},     {"int", Scalar::kInt},
        {"uint", Scalar::kUInt},   {"bool", Scalar::kBool},     {"short", Scalar::kShort},
        {"ushort", Scalar::kUShort}, {"char", Scalar::kChar},   {"uchar", Scalar::kUChar},
    };
    Type type;
    if (name == "void")
    {
        type.isVoid = true;
        return type;
    }
    if (name == "sampler")
    {
        type.isSampler = true;
        return type;
    }
    std::string rest = name;
    if (rest.rfind("packed_", 0) == 0)
    {
        type.packed = true;
        rest = rest.substr(7);
    }
    for (const auto& [prefix, scalar] : kScalars)
    {
        const size_t length = std::char_traits<char>::length(prefix);
        if (rest.compare(0, length, prefix) != 0)
            continue;
        std::string tail = rest.substr(length);
        // "uint" also starts with "int"'s letters only after "u", so an exact prefix test per entry is enough,
        // but "uchar"/"ushort" must not match "char"/"short": the prefix comparison starts at 0.
        type.scalar = scalar;
        // A bare scalar has no packed form, so "packed_float" is not a type.
        if (tail.empty())
            return type.packed ? std::nullopt : std::optional<Type>(type);
        if (tail.size() == 1 && tail[0] >= '2' && tail[0] <= '4')
        {
            type.components = tail[0] - '0';
            return type;
        }
        // Matrices exist for float and half and have no packed form. The first digit counts
        // columns and the second counts rows, the order GLSL uses too.
        if (!type.packed && tail.size() == 3 && tail[1] == 'x' && tail[0] >= '2' && tail[0] <= '4' && tail[2] >= '2' &&
            tail[2] <= '4' && IsFloatScalar(scalar))
        {
            type.columns = tail[0] - '0';
            type.components = tail[2] - '0';
            return type;
        }
        // No scalar name in the table is a prefix of another, so once one has matched there is no
        // point in trying the rest. "internal" matches "int", has the tail "ernal" and ends here.
        return std::nullopt;
    }
    return std::nullopt;
}

// Narrow types widen, since GLSL ES 3.00 has no 8-bit or 16-bit ones: half becomes float, short
// and char become int, ushort and uchar become uint. As a result, half4 and float4 are both vec4
// and differ only in how they are loaded from a buffer.
std::string GlslTypeName(const Type& type)
{
    if (type.isStruct)
        return type.structName;
    if (type.isVoid)
        return "void";
    if (type.columns > 0)
    {
        if (type.columns == type.components)
            return "mat" + std::to_string(type.columns);
        return "mat" + std::to_string(type.columns) + "x" + std::to_string(type.components);
    }
    const char* scalarName = "float";
    const char* vectorPrefix = "vec";
    switch (type.scalar)
    {
        case Scalar::kFloat:
        case Scalar::kHalf:
            break;
        case Scalar::kInt:
        case Scalar::kShort:
        case Scalar::kChar:
            scalarName = "int";
            vectorPrefix = "ivec";
            break;
        case Scalar::kUInt:
        case Scalar::kUShort:
        case Scalar::kUChar:
            scalarName = "uint";
            vectorPrefix = "uvec";
            break;
        case Scalar::kBool:
            scalarName = "bool";
            vectorPrefix = "bvec";
            break;
    }
    if (type.components == 1)
        return scalarName;
    return vectorPrefix + std::to_string(type.components);
}

struct Member
{
    std::string name;
    Type type;
    int arrayLength = 0;    // 0 = not an array
    std::string attribute;  // the [[...]] text, empty when none
    // Counted in bytes from the start of the enclosing structure and set by ComputeLayout. Reads
    // through nested structures add these offsets up.
    int offset = 0;
    int line = 0;
};

// Once parsed, size is a multiple of align, so it also serves as the stride of an array of this
// structure.
struct Struct
{
    std::string name;
    std::vector<Member> members;
    int size = 0;
    int align = 1;
};

struct Param
{
    std::string name;
    Type type;
    std::string addressSpace;   // "constant", "device", "thread" or empty
    bool reference = false;
    std::string attribute;
    int line = 0;
};

// A body is held as a range of token indices instead of text, because its translation depends on
// the entry point: the same tokens are rewritten for each output that needs them. A prototype
// leaves both indices at 0.
struct Function
{
    std::string qualifier;      // "vertex", "fragment" or empty
    Type returnType;
    std::string name;
    std::vector<Param> params;
    bool prototype = false;
    size_t bodyBegin = 0;       // token index after '{'
    size_t bodyEnd = 0;         // token index of the closing '}'
    int line = 0;
};

struct GlobalConstant
{
    Type type;
    std::string name;
    // The initializer covers the tokens from here up to, but not including, initEnd, and is
    // translated again for each entry point.
    size_t initBegin = 0;
    size_t initEnd = 0;         // the ';'
};

// One top-level item in source order.
struct Item
{
    enum Kind : uint8_t
    {
        kStruct,
        kFunction,
        kConstant,
    } kind;
    // A position in m_Structs, m_Functions or m_Constants, as chosen by kind.
    size_t index;
};

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// Attribute "buffer(3)" → 3 for the name "buffer"; -1 when the attribute is another.
int AttributeIndex(const std::string& attribute, const char* name)
{
    // The bracket is part of the prefix, so "position" or "buffers(3)" does not pass for "buffer",
    // and an attribute without a number gives -1.
    const std::string prefix = std::string(name) + "(";
    if (!StartsWith(attribute, prefix.c_str()))
        return -1;
    int value = 0;
    size_t i = prefix.size();
    if (i >= attribute.size() || !std::isdigit(static_cast<unsigned char>(attribute[i])))
        return -1;
    while (i < attribute.size() && std::isdigit(static_cast<unsigned char>(attribute[i])))
    {
        value = value * 10 + (attribute[i] - '0');
        // Checked after each digit, so the value is at most a million before it is multiplied by
        // ten, and a long run of digits can't overflow int.
        if (value > 1000000)
            return -1;
        ++i;
    }
    return value;
}

// Names a Metal program may use freely but which GLSL reserves, or which would hide a built-in
// function or type that the output relies on. The set is built once, on first use.
const std::set<std::string>& ReservedNames()
{
    static const std::set<std::string> kNames = {
        "texture", "sampler", "input", "output", "sample", "filter", "active", "common", "partition",
        "attribute", "varying", "uniform", "in", "out", "inout", "layout", "centroid", "flat", "smooth",
        "invariant", "lowp", "mediump", "highp", "precision", "buffer", "shared", "coherent", "volatile",
        "restrict", "readonly", "writeonly", "resource", "noperspective", "patch", "subroutine", "superp",
        "vec2", "vec3", "vec4", "ivec2", "ivec3", "ivec4", "uvec2", "uvec3", "uvec4", "bvec2", "bvec3",
        "bvec4", "mat2", "mat3", "mat4", "sampler2D", "samplerCube", "sampler3D", "fixed", "asm", "class", "union",
        "enum", "typedef", "template", "this", "goto", "inline", "noinline", "public", "static", "extern",
        "external", "interface", "long", "double", "unsigned", "sizeof", "cast", "namespace", "using",
        "main", "dvec2", "dvec3", "dvec4", "hvec2", "hvec3", "hvec4", "fvec2", "fvec3", "fvec4",
    };
    return kNames;
}

// Members, parameters, constants and helper functions are declared through this mapping, and
// identifiers in bodies pass through it too, so both sides agree. A variable called "texture"
// becomes "_m_texture" and no longer hides the function that sample calls turn into; "gl_x"
// becomes "_mgl_x", because GLSL reserves the gl_ prefix.
std::string GlslIdentifier(const std::string& name)
{
    if (StartsWith(name, "gl_"))
        return "_mgl_" + name.substr(3);
    if (ReservedNames().count(name) != 0)
        return "_m_" + name;
    return name;
}

// Picks one component by word number modulo 4, and its first letters serve as a swizzle, such as
// "xyz" for three components.
const char* const kComponents = "xyzw";

// A decimal integer literal's value, or -1 for anything else (suffixes, hex, or above a million).
int SmallInteger(const std::string& text)
{
    // The limit of seven digits keeps the sum within int. A sign is a token of its own, so
    // negative numbers don't reach this function as one text.
    if (text.empty() || text.size() > 7)
        return -1;
    int value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Meant for a single run: the constructor tokenizes and may already throw, parsing fills the
// tables once, and the translating methods are const and only read them. The nesting counter is
// the one field they change.
class Translator
{
public:
    explicit Translator(const std::string& source) : m_Tokens(Tokenize(source)) {}

    // Prototypes and helper functions yield no entry of their own. Since an error in any entry
    // leaves through an exception, ok is set only after all of them have been translated.
    TranslateResult Run()
    {
        ParseTopLevel();
        TranslateResult result;
        for (const Function& function : m_Functions)
            if (!function.qualifier.empty() && !function.prototype)
                result.entries.push_back(TranslateEntry(function));
        result.ok = true;
        return result;
    }

private:
    // Looking past the end yields the closing token, so callers can look ahead without checking
    // bounds. The reference stays valid while the position moves, because the token vector is not
    // changed after construction.
    const Token& Peek(size_t offset = 0) const
    {
        const size_t index = m_Pos + offset;
        return index < m_Tokens.size() ? m_Tokens[index] : m_Tokens.back();
    }
    // The position stops at the closing token instead of passing it, so repeated calls at the end
    // return that same token.
    const Token& Next()
    {
        const Token& token = Peek();
        if (m_Pos < m_Tokens.size() - 1)
            ++m_Pos;
        return token;
    }
    // Consumes the token only when it matches. The closing token is not punctuation, so the plain
    // increment can't step past it.
    bool Accept(const char* text)
    {
        if (Peek().kind == Token::kPunct && Peek().text == text)
        {
            ++m_Pos;
            return true;
        }
        return false;
    }
    void Expect(const char* text)
    {
        if (!Accept(text))
            Fail(Peek().line, std::string("expected '") + text + "' before '" + Peek().text + "'");
    }
    std::string ExpectIdent()
    {
        if (Peek().kind != Token::kIdent)
            Fail(Peek().line, "expected an identifier before '" + Peek().text + "'");
        return Next().text;
    }

    // A structure is known once its whole definition has been parsed. A structure that names
    // itself as a member therefore fails as an unknown type, which also keeps the recursion
    // through nested structures finite.
    std::optional<Type> LookupType(const std::string& name) const
    {
        if (m_StructIndex.count(name) != 0)
        {
            Type type;
            type.isStruct = true;
            type.structName = name;
            return type;
        }
        return ParseBuiltinType(name);
    }

    bool IsTypeName(const std::string& name) const { return LookupType(name).has_value(); }

    // A type at the current position, with the template argument of textures.
    Type ParseType()
    {
        // Taken before any token is consumed, so errors point at the start of the type even when
        // its template argument stands on a later line.
        const int line = Peek().line;
        const std::string name = ExpectIdent();
        if (name == "texture2d" || name == "texturecube" || name == "texture3d")
        {
            Expect("<");
            const std::string element = ExpectIdent();
            if (element != "float" && element != "half")
                Fail(line, "unsupported texture element type '" + element + "'");
            // A second template argument would be an access qualifier, and what is supported here
            // is sampling alone.
            if (Accept(","))
                Fail(line, "texture access qualifiers are not supported");
            Expect(">");
            Type type;
            type.isTexture = true;
            type.cubeTexture = name == "texturecube";
            type.volumeTexture = name == "texture3d";
            return type;
        }
        std::optional<Type> type = LookupType(name);
        if (!type)
            Fail(line, "unknown type name '" + name + "'");
        return *type;
    }

    // In bytes. It bounds each structure and so keeps offsets and array strides well inside int.
    static constexpr int kMaxStructSize = 65536;

    // Places one member at the next multiple of its alignment and moves the running offset past
    // it. For "float a; float3 b; float c;" the offsets are 0, 16 and 32, because float3 takes 16
    // bytes. With packed_float3 they are 0, 4 and 16.
    void ComputeLayout(Member& member, int& offset, int& align) const
    {
        auto [size, memberAlign] = SizeAndAlign(member.type, member.line);
        const int count = member.arrayLength > 0 ? member.arrayLength : 1;
        // The product is formed in 64 bits, since an element of 65536 bytes repeated 65536 times
        // would overflow int. Padding is not counted yet; ParseStruct checks the rounded total
        // again.
        if (int64_t(size) * count + offset > kMaxStructSize)
            Fail(member.line, "structure is larger than 64 KiB");
        offset = (offset + memberAlign - 1) / memberAlign * memberAlign;
        member.offset = offset;
        offset += size * count;
        align = std::max(align, memberAlign);
    }

    // Size comes first, alignment second. The size of each type is a multiple of its alignment, so
    // callers also use it as the distance between array elements or matrix columns.
    std::pair<int, int> SizeAndAlign(const Type& type, int line) const
    {
        if (type.isStruct)
        {
            const Struct& s = m_Structs[m_StructIndex.at(type.structName)];
            return {s.size, s.align};
        }
        if (type.isTexture || type.isSampler || type.isVoid)
            Fail(line, "type has no layout in a structure");
        const int scalar = ScalarSize(type.scalar);
        if (type.packed)
            return {scalar * type.components, scalar};
        // A three-component vector takes the room of four: float3 is 16 bytes and half3 is 8. A
        // float3x3 is thus three columns of 16 bytes, 48 in all.
        const int vector = scalar * (type.components == 3 ? 4 : type.components);
        if (type.columns > 0)
            return {vector * type.columns, vector};
        return {vector, vector};
    }

    // Parses the members and lays them out in the same pass, starting after the keyword. A forward
    // declaration without a body fails at the missing brace. The structure is stored at the very
    // end, when its size and alignment are final.
    void ParseStruct()
    {
        Struct s;
        s.name = ExpectIdent();
        if (m_StructIndex.count(s.name) != 0 || ParseBuiltinType(s.name))
            Fail(Peek().line, "redefinition of '" + s.name + "'");
        Expect("{");
        int offset = 0;
        while (!Accept("}"))
        {
            if (Peek().kind == Token::kEnd)
                Fail(Peek().line, "expected '}'");
            const int line = Peek().line;
            const Type type = ParseType();
            if (type.isTexture || type.isSampler || type.isVoid)
                Fail(line, "unsupported member type in structure '" + s.name + "'");
            // One type can declare several members, as in "float a, b[4];", each with its own
            // array length and attribute.
            do
            {
                Member member;
                member.type = type;
                member.line = line;
                member.name = ExpectIdent();
                if (Accept("["))
                {
                    if (Peek().kind != Token::kNumber)
                        Fail(line, "array size must be an integer constant");
                    member.arrayLength = SmallInteger(Next().text);
                    // SmallInteger gives -1 for a suffixed or hexadecimal number, so those end up
                    // here together with a length of 0.
                    if (member.arrayLength <= 0 || member.arrayLength > 65536)
                        Fail(line, "invalid array size");
                    Expect("]");
                }
                if (Peek().kind == Token::kAttribute)
                    member.attribute = Next().text;
                ComputeLayout(member, offset, s.align);
                for (const Member& other : s.members)
                    if (other.name == member.name)
                        Fail(line, "duplicate member '" + member.name + "'");
                s.members.push_back(member);
            } while (Accept(","));
            Expect(";");
        }
        Expect(";");
        if (s.members.empty())
            Fail(Peek().line, "empty structure '" + s.name + "'");
        // Rounded up so that the next element of an array starts aligned. Members that end at byte
        // 36 with alignment 16 give a size of 48.
        s.size = (offset + s.align - 1) / s.align * s.align;
        if (s.size > kMaxStructSize)
            Fail(Peek().line, "structure '" + s.name + "' is larger than 64 KiB");
        // The index is the current size of the vector, so it has to be recorded before the
        // structure is appended.
        m_StructIndex[s.name] = m_Structs.size();
        m_Items.push_back({Item::kStruct, m_Structs.size()});
        m_Structs.push_back(std::move(s));
    }

    Param ParseParam()
    {
        Param param;
        param.line = Peek().line;
        while (Peek().kind == Token::kIdent &&
               (Peek().text == "constant" || Peek().text == "device" || Peek().text == "thread" || Peek().text == "const"))
        {
            const std::string word = Next().text;
            // Address spaces and const may come in any order. const is dropped, and if several
            // address spaces are given the last one counts.
            if (word != "const")
                param.addressSpace = word;
        }
        param.type = ParseType();
        if (Accept("&"))
            param.reference = true;
        else if (Peek().text == "*")
            Fail(param.line, "pointer parameters are not supported");
        param.name = ExpectIdent();
        if (Peek().kind == Token::kAttribute)
            param.attribute = Next().text;
        return param;
    }

    // The index must be at the opening token, which raises the depth to 1; the result is the index
    // of its partner. Attributes are single tokens of another kind, so brackets in their text
    // don't disturb the count. Reaching the end of the source is an error.
    size_t SkipBalanced(size_t index, const char* open, const char* close) const
    {
        int depth = 0;
        for (; index < m_Tokens.size(); ++index)
        {
            const Token& token = m_Tokens[index];
            if (token.kind == Token::kEnd)
                break;
            if (token.kind != Token::kPunct)
                continue;
            if (token.text == open)
                ++depth;
            else if (token.text == close && --depth == 0)
                return index;
        }
        Fail(m_Tokens[std::min(index, m_Tokens.size() - 1)].line, std::string("expected '") + close + "'");
    }

    // Sorts the source into structures, constants and functions and records their order in
    // m_Items. Function bodies and initializers are skipped over here, so mistakes inside them
    // show up later, during translation.
    void ParseTopLevel()
    {
        while (Peek().kind != Token::kEnd)
        {
            const Token& token = Peek();
            if (token.kind == Token::kPunct && token.text == ";")
            {
                Next();
                continue;
            }
            if (token.kind != Token::kIdent)
                Fail(token.line, "expected a declaration before '" + token.text + "'");
            if (token.text == "using")
            {
                Next();
                if (ExpectIdent() != "namespace" || ExpectIdent() != "metal")
                    Fail(token.line, "only 'using namespace metal' is supported");
                Expect(";");
                continue;
            }
            if (token.text == "struct")
            {
                Next();
                ParseStruct();
                continue;
            }
            if (token.text == "constant")
            {
                Next();
                GlobalConstant constant;
                constant.type = ParseType();
                constant.name = ExpectIdent();
                Expect("=");
                // The range runs to the first semicolon and is not looked into. Translating it
                // must wait for TranslateEntry, which writes it into the output.
                constant.initBegin = m_Pos;
                while (!(Peek().kind == Token::kPunct && Peek().text == ";"))
                {
                    if (Peek().kind == Token::kEnd)
                        Fail(Peek().line, "expected ';'");
                    Next();
                }
                constant.initEnd = m_Pos;
                Next();
                m_Items.push_back({Item::kConstant, m_Constants.size()});
                m_Constants.push_back(constant);
                continue;
            }
            Function function;
            function.line = token.line;
            if (token.text == "vertex" || token.text == "fragment")
                function.qualifier = Next().text;
            else if (token.text == "kernel")
                Fail(token.line, "compute functions are not supported");
            if (Peek().text == "static" || Peek().text == "inline")
                Next();
            function.returnType = ParseType();
            // An attribute on the return type is accepted but not kept: a plain fragment result
            // goes to output 0 whatever it says.
            if (Peek().kind == Token::kAttribute)
                Next();
            function.name = ExpectIdent();
            Expect("(");
            if (!Accept(")"))
            {
                // "(void)" means no parameters. Without this case ParseParam would read void as a
                // type and then miss a name.
                if (Peek().text == "void" && Peek(1).text == ")")
                {
                    Next();
                    Next();
                }
                else
                {
                    do
                        function.params.push_back(ParseParam());
                    while (Accept(","));
                    Expect(")");
                }
            }
            if (Accept(";"))
            {
                function.prototype = true;
            }
            else
            {
                if (!(Peek().kind == Token::kPunct && Peek().text == "{"))
                    Fail(Peek().line, "expected function body after function declarator");
                // Finding the closing brace by depth lets parsing carry on after the body without
                // understanding its statements.
                const size_t close = SkipBalanced(m_Pos, "{", "}");
                function.bodyBegin = m_Pos + 1;
                function.bodyEnd = close;
                m_Pos = close + 1;
            }
            if (!function.qualifier.empty())
            {
                // Two definitions of an entry point clash, whether they are vertex or fragment
                // functions. Helpers are exempt because overloads share a name, and prototypes
                // because a definition may follow.
                for (const Function& other : m_Functions)
                    if (other.name == function.name && !other.qualifier.empty() && !other.prototype && !function.prototype)
                        Fail(function.line, "redefinition of '" + function.name + "'");
            }
            m_Items.push_back({Item::kFunction, m_Functions.size()});
            m_Functions.push_back(std::move(function));
        }
    }

    // ---- loads from constant buffers ----

    struct EntryContext
    {
        // A context exists while an entry point's own body is translated. Its maps decide which
        // identifiers turn into buffer reads or sample calls; helpers and constants are translated
        // with a null context, so the same names mean nothing special there.
        Stage stage = Stage::kVertex;
        std::map<std::string, std::pair<Param, std::string>> buffers;   // param name → (param, uniform)
        std::map<std::string, Param> textures;
        std::map<std::string, Param> samplers;
        // Points at the list inside the EntryPoint being built, which sample calls extend as they
        // are met. That object has to outlive the context.
        std::vector<TextureBinding>* textureBindings = nullptr;
    };

    // The uint word at byte offset `byteOffset` (a multiple of 4) plus `dynamicWords` words.
    static std::string Word(const std::string& uniform, int byteOffset, const std::string& dynamicWords)
    {
        // Four words share one uvec4. Byte offset 20 is word 5, which is component y of element 1.
        // With a dynamic part the word number is known only at run time, so element and component
        // are taken from it by a shift and a mask.
        const int word = byteOffset / 4;
        if (dynamicWords.empty())
            return uniform + "[" + std::to_string(word / 4) + "]." + kComponents[word % 4];
        const std::string index = "(" + std::to_string(word) + " + " + dynamicWords + ")";
        return uniform + "[" + index + " >> 2][" + index + " & 3]";
    }

    // Rebuilds one value from the 32-bit word that contains it. Float bits are reinterpreted, not
    // converted, and narrow types are cut out by position. A uchar at offset 6 lies in word 1, 16
    // bits up, and becomes "(word >> 16u) & 255u".
    std::string LoadScalar(Scalar scalar, const std::string& uniform, int offset, const std::string& dyn) const
    {
        const int size = ScalarSize(scalar);
        const std::string word = Word(uniform, offset / 4 * 4, dyn);
        // The dynamic part adds whole words, so the position inside the word follows from the
        // constant offset alone.
        const int shift = (offset % 4) * 8;
        switch (scalar)
        {
            case Scalar::kFloat:
                return "uintBitsToFloat(" + word + ")";
            case Scalar::kHalf:
                return std::string("unpackHalf2x16(") + word + ")." + (shift == 0 ? "x" : "y");
            case Scalar::kInt:
                return "int(" + word + ")";
            case Scalar::kUInt:
                return word;
            case Scalar::kBool:
                return "(((" + word + " >> " + std::to_string(shift) + "u) & 255u) != 0u)";
            case Scalar::kUChar:
            case Scalar::kUShort:
                return "((" + word + " >> " + std::to_string(shift) + "u) & " + (size == 1 ? "255u)" : "65535u)");
            case Scalar::kChar:
            case Scalar::kShort:
            {
                // Shifting left puts the sign bit at bit 31, and the signed shift back then copies
                // it down. A char at offset 6 is shifted left by 8 and right by 24, so the byte
                // 0xFF comes out as -1.
                const int bits = size * 8;
                return "(int(" + word + " << " + std::to_string(32 - bits - shift) + "u) >> " + std::to_string(32 - bits) + ")";
            }
        }
        return "0";
    }

    std::string LoadVector(const Type& type, const std::string& uniform, int offset, const std::string& dyn) const
    {
        const int scalar = ScalarSize(type.scalar);
        if (type.components == 1)
            return LoadScalar(type.scalar, uniform, offset, dyn);
        // Whole aligned float vectors read in one swizzle.
        if (type.scalar == Scalar::kFloat && dyn.empty() && offset % 16 == 0 && !type.packed)
        {
            // An offset divisible by 16 means the vector starts at component x, so one array
            // element holds all of it. A float3 at offset 16 is read as the xyz of element 1.
            // Other cases go component by component below.
            const std::string row = uniform + "[" + std::to_string(offset / 16) + "]";
            if (type.components == 4)
                return "uintBitsToFloat(" + row + ")";
            return "uintBitsToFloat(" + row + "." + std::string(kComponents, type.components) + ")";
        }
        // Components may straddle two array elements: a packed_float3 at offset 12 reads w of
        // element 0, then x and y of element 1. The constructor type has no packed flag, since
        // GLSL has only one kind of vector.
        std::string text = GlslTypeName(Type{false, "", type.scalar, type.components}) + "(";
        for (int c = 0; c < type.components; ++c)
        {
            if (c > 0)
                text += ", ";
            text += LoadScalar(type.scalar, uniform, offset + c * scalar, dyn);
        }
        return text + ")";
    }

    // Recurses through structures and matrices until vectors remain and joins them with GLSL
    // constructors. Arguments follow member order, which matches the order in which TranslateEntry
    // declares the members.
    std::string LoadValue(const Type& type, const std::string& uniform, int offset, const std::string& dyn, int line) const
    {
        if (type.isStruct)
        {
            const Struct& s = m_Structs[m_StructIndex.at(type.structName)];
            // A whole read spells out each member as text, so the limit keeps the generated
            // expression from growing too long. Reading a single member of a larger structure is
            // still possible.
            if (s.size > 1024)
                Fail(line, "structure '" + s.name + "' is too large to read whole from a buffer");
            std::string text = s.name + "(";
            for (size_t m = 0; m < s.members.size(); ++m)
            {
                if (s.members[m].arrayLength > 0)
                    Fail(line, "structure '" + s.name + "' with an array member cannot be read whole from a buffer");
                if (m > 0)
                    text += ", ";
                text += LoadValue(s.members[m].type, uniform, offset + s.members[m].offset, dyn, line);
            }
            return text + ")";
        }
        if (type.columns > 0)
        {
            Type column = type;
            column.columns = 0;
            // Columns are spaced by their padded size: those of a float3x3 are 16 bytes apart, and
            // those of a float2x2 are 8. The second column of the latter starts in the middle of
            // an array element and takes the slower path in LoadVector.
            const int stride = SizeAndAlign(column, line).first;
            std::string text = GlslTypeName(type) + "(";
            for (int c = 0; c < type.columns; ++c)
            {
                if (c > 0)
                    text += ", ";
                text += LoadVector(column, uniform, offset + c * stride, dyn);
            }
            return text + ")";
        }
        return LoadVector(type, uniform, offset, dyn);
    }

    // ---- bodies ----

    // Translates tokens [begin, end) into GLSL text.
    std::string TranslateRange(size_t begin, size_t end, const EntryContext* context) const
    {
        // Casts, indices and sample calls translate their operands recursively.
        struct DepthGuard
        {
            // The counter lives in the translator, so it sums up nesting across all the mutually
            // recursive methods. The 129th level fails with an error before deep input can exhaust
            // the stack, and leaving a level lowers the count again.
            int& depth;
            explicit DepthGuard(int& d, int line) : depth(d)
            {
                if (++depth > 128)
                    Fail(line, "expression nested too deeply");
            }
            ~DepthGuard() { --depth; }
        } guard(m_Depth, m_Tokens[std::min(begin, m_Tokens.size() - 1)].line);
        // Tokens are rewritten one by one and joined with spaces. There is no syntax tree:
        // statements, operators and keywords pass straight through, and only constructs that GLSL
        // spells differently or lacks get special treatment.
        std::string out;
        size_t i = begin;
        while (i < end)
        {
            const Token& token = m_Tokens[i];
            // The space keeps neighbours apart. Without it "int x" would run together, and "a -
            // -b" would turn into a decrement.
            auto emit = [&out](const std::string& text) {
                if (!out.empty() && out.back() != '\n')
                    out += ' ';
                out += text;
            };
            if (token.kind == Token::kAttribute)
                Fail(token.line, "attributes are not allowed here");
            if (token.kind == Token::kNumber)
            {
                std::string text = token.text;
                // For decimal numbers the float and half suffixes are dropped, as GLSL infers the
                // type from the form: "0.5h" becomes "0.5". An unsigned suffix is kept in lower
                // case, so "3U" becomes "3u".
                if (!StartsWith(text, "0x") && !StartsWith(text, "0X"))
                {
                    while (!text.empty() && (text.back() == 'f' || text.back() == 'F' || text.back() == 'h' || text.back() == 'H'))
                        text.pop_back();
                    if (!text.empty() && (text.back() == 'u' || text.back() == 'U'))
                        text.back() = 'u';
                }
                if (text.empty() || (std::isalpha(static_cast<unsigned char>(text.back())) && text.back() != 'u'))
                    Fail(token.line, "invalid numeric literal '" + token.text + "'");
                emit(text);
                ++i;
                continue;
            }
            if (token.kind == Token::kPunct)
            {
                if (token.text == "->")
                    Fail(token.line, "pointers are not supported");
                if (token.text == "(" && i + 2 < end && m_Tokens[i + 1].text == "void" && m_Tokens[i + 2].text == ")")
                {
                    // "(void)x;" only silences an unused value: drop the statement.
                    while (i < end && m_Tokens[i].text != ";")
                        ++i;
                    // Steps over the semicolon as well. This may leave i beyond end, which simply
                    // ends the loop.
                    ++i;
                    continue;
                }
                // Recognised by a lone built-in type name in brackets, which sets it apart from a
                // bracketed variable such as "(x)". Void was handled above, and casts to
                // structures are not covered.
                if (token.text == "(" && i + 2 < end && m_Tokens[i + 1].kind == Token::kIdent &&
                    m_Tokens[i + 2].text == ")" && ParseBuiltinType(m_Tokens[i + 1].text) &&
                    !ParseBuiltinType(m_Tokens[i + 1].text)->isVoid)
                {
                    // A C cast becomes a constructor over the operand that follows.
                    const Type type = *ParseBuiltinType(m_Tokens[i + 1].text);
                    // The constructor has to close where the operand of the cast ends.
                    // "(half3)c.rgb * k" becomes "vec3(c . rgb) * k", with the multiplication left
                    // outside.
                    const size_t operandEnd = PrimaryEnd(i + 3, end);
                    emit(GlslTypeName(type) + "(" + TranslateRange(i + 3, operandEnd, context) + ")");
                    i = operandEnd;
                    continue;
                }
                emit(token.text);
                ++i;
                continue;
            }
            // Identifier.
            const std::string& name = token.text;
            // Buffer and texture names are tested before types and renaming, because they don't
            // exist in the GLSL output: their parameters are replaced by uniforms under other
            // names.
            if (context != nullptr && context->buffers.count(name) != 0)
            {
                i = TranslateBufferRead(i, end, *context, out);
                continue;
            }
            if (context != nullptr && context->textures.count(name) != 0)
            {
                i = TranslateSample(i, end, *context, out);
                continue;
            }
            if (context != nullptr && context->samplers.count(name) != 0)
                Fail(token.line, "sampler '" + name + "' can only be used in a sample call");
            if (name == "discard_fragment")
            {
                if (i + 2 >= end || m_Tokens[i + 1].text != "(" || m_Tokens[i + 2].text != ")")
                    Fail(token.line, "expected '()' after discard_fragment");
                emit("discard");
                i += 3;
                continue;
            }
            // These would need address spaces, bit casts or local resource objects that the output
            // can't express. Failing here gives a message with the source line instead of an error
            // from the GLSL compiler.
            if (name == "constant" || name == "device" || name == "thread" || name == "threadgroup" ||
                name == "static_cast" || name == "reinterpret_cast" || name == "as_type" || name == "constexpr" ||
                name == "goto" || name == "texture2d" || name == "texturecube" || name == "texture3d" ||
                name == "sampler")
                Fail(token.line, "'" + name + "' is not supported here");
            // Serves declarations and constructors alike: "uint2 p" and "uint2(1, 2)" both begin
            // with uvec2.
            if (std::optional<Type> type = LookupType(name))
            {
                emit(GlslTypeName(*type));
                ++i;
                continue;
            }
            // Built-ins with other GLSL names. fmod can't become mod, which rounds down:
            // fmod(-5.5, 2.0) is -1.5, while mod gives 0.5. The _mtl_fmod helper in the prelude
            // truncates instead.
            if (name == "rsqrt")
                emit("inversesqrt");
            else if (name == "atan2")
                emit("atan");
            else if (name == "fmod")
                emit("_mtl_fmod");
            else
                emit(GlslIdentifier(name));
            ++i;
        }
        return out;
    }

    // End of the primary expression that starts at `index` (with its member, index and call suffixes).
    size_t PrimaryEnd(size_t index, size_t end) const
    {
        // The cast was the last thing in the range, so there is nothing to convert.
        if (index >= end)
            Fail(m_Tokens[std::min(index, m_Tokens.size() - 1)].line, "expected an expression after a cast");
        // Signs and negations in front belong to the operand, since a cast applies to the result
        // of them: "(float)-x" converts -x.
        while (index < end && (m_Tokens[index].text == "-" || m_Tokens[index].text == "!"))
            ++index;
        if (index >= end)
            Fail(m_Tokens[std::min(index, m_Tokens.size() - 1)].line, "expected an expression after a cast");
        if (m_Tokens[index].text == "(")
            index = SkipBalanced(index, "(", ")") + 1;
        else if (m_Tokens[index].kind == Token::kIdent || m_Tokens[index].kind == Token::kNumber)
            ++index;
        else
            Fail(m_Tokens[index].line, "expected an expression after a cast");
        // Suffixes bind more tightly than a cast, so "(int)a.b[2]" converts the indexed element.
        // Any other token, such as an operator, ends the operand.
        while (index < end)
        {
            const std::string& text = m_Tokens[index].text;
            if (text == "(")
                index = SkipBalanced(index, "(", ")") + 1;
            else if (text == "[")
                index = SkipBalanced(index, "[", "]") + 1;
            else if (text == "." && index + 1 < end && m_Tokens[index + 1].kind == Token::kIdent)
                index += 2;
            else
                break;
        }
        return std::min(index, end);
    }

    // Follows a path such as "u.lights[2].pos" from the buffer's structure down, adding up
    // constant offsets and collecting run-time indices as text. It then appends one load
    // expression and returns the index of the first token it did not consume.
    size_t TranslateBufferRead(size_t i, size_t end, const EntryContext& context, std::string& out) const
    {
        const Token& token = m_Tokens[i];
        const auto& [param, uniform] = context.buffers.at(token.text);
        Type type = param.type;
        int offset = 0;
        std::string dyn;
        ++i;
        // The walk stops at the first type that is not a structure. A swizzle or a matrix index
        // after it stays in the token stream and is applied by TranslateRange to the loaded value.
        while (type.isStruct && i + 1 < end && m_Tokens[i].text == "." && m_Tokens[i + 1].kind == Token::kIdent)
        {
            const Struct& s = m_Structs[m_StructIndex.at(type.structName)];
            const Member* member = nullptr;
            for (const Member& candidate : s.members)
                if (candidate.name == m_Tokens[i + 1].text)
                    member = &candidate;
            if (member == nullptr)
                Fail(m_Tokens[i + 1].line, "no member named '" + m_Tokens[i + 1].text + "' in '" + s.name + "'");
            i += 2;
            offset += member->offset;
            type = member->type;
            if (member->arrayLength > 0)
            {
                if (i >= end || m_Tokens[i].text != "[")
                    Fail(m_Tokens[i - 1].line, "buffer array '" + member->name + "' must be indexed");
                const size_t close = SkipBalanced(i, "[", "]");
                // The type is already that of one element here. With 32-byte elements, a literal
                // index 2 adds 64 bytes to the offset.
                const int stride = SizeAndAlign(type, token.line).first;
                if (close == i + 2 && m_Tokens[i + 1].kind == Token::kNumber && SmallInteger(m_Tokens[i + 1].text) >= 0)
                {
                    const int index = SmallInteger(m_Tokens[i + 1].text);
                    // A literal index is known now, so it is checked here and needs no clamp in
                    // the output.
                    if (index < 0 || index >= member->arrayLength)
                        Fail(m_Tokens[i + 1].line, "array index " + std::to_string(index) + " is past the end of the array");
                    offset += index * stride;
                }
                else
                {
                    // Run-time indices are counted in words, so an element must span whole ones. A
                    // stride of 6 bytes, as for packed_half3, would also move the position inside
                    // the word from one element to the next.
                    if (stride % 4 != 0)
                        Fail(token.line, "dynamic index into an array of elements smaller than 4 bytes");
                    // The index is translated with the same context, so it may itself read a
                    // buffer.
                    const std::string index = TranslateRange(i + 1, close, &context);
                    // Clamped so that a bad index reads inside the buffer, as the device's bounds rules allow.
                    const std::string clamped =
                        "clamp(int(" + index + "), 0, " + std::to_string(member->arrayLength - 1) + ")";
                    // Nested arrays add one term each. An array of four 32-byte elements indexed
                    // by i gives "clamp(int(i), 0, 3) * 8", as 32 bytes are 8 words.
                    dyn += (dyn.empty() ? "" : " + ") + clamped + " * " + std::to_string(stride / 4);
                }
                i = close + 1;
            }
        }
        if (!out.empty())
            out += ' ';
        // The outer brackets make the load a single operand, so that a following ".xyz" or "[1]"
        // applies to all of it.
        out += "(" + LoadValue(type, uniform, offset, dyn, token.line) + ")";
        return i;
    }

    // GLSL ES has no separate texture and sampler objects, so the two arguments are merged into
    // one uniform named after both indices. The call is rebuilt around that name and appended; the
    // result is the index after its closing bracket.
    size_t TranslateSample(size_t i, size_t end, const EntryContext& context, std::string& out) const
    {
        const Token& token = m_Tokens[i];
        const Param& texture = context.textures.at(token.text);
        if (i + 3 >= end || m_Tokens[i + 1].text != "." || m_Tokens[i + 3].text != "(")
            Fail(token.line, "texture '" + token.text + "' can only be used in a sample call");
        const std::string method = m_Tokens[i + 2].text;
        if (method != "sample")
            Fail(m_Tokens[i + 2].line, "no member named '" + method + "' in the texture type");
        const size_t open = i + 3;
        const size_t close = SkipBalanced(open, "(", ")");
        std::vector<std::pair<size_t, size_t>> args;
        size_t start = open + 1;
        int depth = 0;
        // Commas count at depth 0 only, so those inside a nested call such as "float2(u, v)" don't
        // split the argument.
        for (size_t k = open + 1; k < close; ++k)
        {
            const std::string& text = m_Tokens[k].text;
            if (text == "(" || text == "[")
                ++depth;
            else if (text == ")" || text == "]")
                --depth;
            else if (text == "," && depth == 0)
            {
                args.emplace_back(start, k);
                start = k + 1;
            }
        }
        args.emplace_back(start, close);
        // The first argument must be exactly one token that names a sampler parameter, since its
        // index has to be known now. An expression that selects a sampler can't be turned into a
        // uniform name.
        if (args.size() < 2 || args.size() > 3 || args[0].second != args[0].first + 1 ||
            context.samplers.count(m_Tokens[args[0].first].text) == 0)
            Fail(token.line, "no matching member function for call to 'sample'");
        const Param& sampler = context.samplers.at(m_Tokens[args[0].first].text);
        const int textureIndex = AttributeIndex(texture.attribute, "texture");
        const int samplerIndex = AttributeIndex(sampler.attribute, "sampler");
        // The vertex function's combined samplers are other uniforms than the fragment function's.
        const bool vertex = context.stage == Stage::kVertex;
        // In a fragment function texture 0 with sampler 1 becomes "_mtl_ts0_1". Using one texture
        // with two samplers gives two uniforms.
        const std::string uniform = std::string(vertex ? "_mtl_vts" : "_mtl_ts") + std::to_string(textureIndex) + "_" +
                                    std::to_string(samplerIndex);
        bool known = false;
        for (const TextureBinding& binding : *context.textureBindings)
            known = known || binding.uniform == uniform;
        // A pair is listed once however often it is sampled; a second entry would declare the same
        // uniform twice.
        if (!known)
            context.textureBindings->push_back({static_cast<uint32_t>(textureIndex), static_cast<uint32_t>(samplerIndex),
                                                texture.type.cubeTexture, texture.type.volumeTexture, uniform});
        const std::string coordinate = TranslateRange(args[1].first, args[1].second, &context);
        std::string call = "texture(" + uniform + ", " + coordinate + ")";
        if (args.size() == 3)
        {
            const size_t optionBegin = args[2].first;
            const std::string option = m_Tokens[optionBegin].text;
            if ((option != "bias" && option != "level") || m_Tokens[optionBegin + 1].text != "(")
                Fail(m_Tokens[optionBegin].line, "unsupported sample option '" + option + "'");
            // GLSL accepts a bias in fragment shaders only, because it adjusts a level derived
            // from neighbouring pixels. An explicit level works in both stages.
            if (option == "bias" && vertex)
                Fail(m_Tokens[optionBegin].line, "a bias can only be given when sampling in a fragment function");
            const size_t optionClose = SkipBalanced(optionBegin + 1, "(", ")");
            const std::string value = TranslateRange(optionBegin + 2, optionClose, &context);
            call = option == "bias" ? "texture(" + uniform + ", " + coordinate + ", " + value + ")"
                                    : "textureLod(" + uniform + ", " + coordinate + ", " + value + ")";
        }
        if (!out.empty())
            out += ' ';
        out += call;
        return close + 1;
    }

    // Used for helpers alone. Buffer references turn into plain value parameters, so a call that
    // passes a whole buffer loads the structure in the caller and hands over a copy.
    std::string TranslateParams(const Function& function) const
    {
        std::string text;
        for (const Param& param : function.params)
        {
            if (param.type.isTexture || param.type.isSampler)
                Fail(param.line, "textures and samplers can only be parameters of vertex and fragment functions");
            if (!text.empty())
                text += ", ";
            // A thread reference may be written by the helper, and inout carries the change back
            // to the caller.
            if (param.reference && param.addressSpace == "thread")
                text += "inout ";
            else if (param.reference && param.addressSpace == "device")
                Fail(param.line, "device memory is not supported");
            text += GlslTypeName(param.type) + " " + GlslIdentifier(param.name);
        }
        return text;
    }

    // The version line has to be the first thing in a GLSL text, so this is emitted ahead of
    // everything else. GLSL ES gives sampler3D no default precision, hence the explicit lines. The
    // functions supply Metal built-ins that GLSL lacks, with overloads for scalars and vectors.
    std::string CommonPrelude() const
    {
        return "#version 300 es\n"
               "precision highp float;\n"
               "precision highp int;\n"
               "precision highp sampler2D;\n"
               "precision highp samplerCube;\n"
               "precision highp sampler3D;\n"
               "float saturate(float x) { return clamp(x, 0.0, 1.0); }\n"
               "vec2 saturate(vec2 x) { return clamp(x, 0.0, 1.0); }\n"
               "vec3 saturate(vec3 x) { return clamp(x, 0.0, 1.0); }\n"
               "vec4 saturate(vec4 x) { return clamp(x, 0.0, 1.0); }\n"
               "float _mtl_fmod(float x, float y) { return x - y * trunc(x / y); }\n"
               "vec2 _mtl_fmod(vec2 x, vec2 y) { return x - y * trunc(x / y); }\n"
               "vec3 _mtl_fmod(vec3 x, vec3 y) { return x - y * trunc(x / y); }\n"
               "vec4 _mtl_fmod(vec4 x, vec4 y) { return x - y * trunc(x / y); }\n";
    }

    static bool IsFloatType(const Type& type)
    {
        return !type.isStruct && type.columns == 0 && IsFloatScalar(type.scalar) && !type.isTexture && !type.isSampler;
    }

    // The source function becomes _mtl_main, and a generated main gathers its inputs, calls it and
    // spreads the result over the stage outputs. Parameters split into two groups: buffers,
    // textures and samplers become globals that the body names directly, and the rest are passed
    // as real arguments.
    EntryPoint TranslateEntry(const Function& function) const
    {
        EntryPoint entry;
        entry.name = function.name;
        entry.stage = function.qualifier == "vertex" ? Stage::kVertex : Stage::kFragment;
        const bool vertex = entry.stage == Stage::kVertex;
        EntryContext context;
        context.stage = entry.stage;
        context.textureBindings = &entry.textures;

        // Declarations, call arguments and parameters grow side by side in one pass over the
        // parameters, so arguments and parameters keep the same order.
        std::string globals;
        std::string callArgs;
        std::string callParams;
        const Param* stageIn = nullptr;
        std::set<int> usedBuffers;
        for (const Param& param : function.params)
        {
            auto addCall = [&](const std::string& paramText, const std::string& argument) {
                callParams += (callParams.empty() ? "" : ", ") + paramText;
                callArgs += (callArgs.empty() ? "" : ", ") + argument;
            };
            if (param.attribute == "stage_in")
            {
                if (stageIn != nullptr || !param.type.isStruct)
                    Fail(param.line, "a function has at most one [[stage_in]] structure parameter");
                stageIn = &param;
                addCall(param.type.structName + " " + GlslIdentifier(param.name), "_mtl_stage_in");
                continue;
            }
            if (const int index = AttributeIndex(param.attribute, "buffer"); index >= 0)
            {
                if (param.addressSpace != "constant" || !param.reference)
                    Fail(param.line, "buffer parameters must be 'constant' references");
                if (!usedBuffers.insert(index).second)
                    Fail(param.line, "buffer index " + std::to_string(index) + " is bound twice");
                const int size = SizeAndAlign(param.type, param.line).first;
                // Uniforms of both stages share one namespace in a linked GL program. Separate
                // prefixes keep buffer 0 of the vertex function apart from buffer 0 of the
                // fragment function.
                const std::string uniform = std::string(vertex ? "_mtl_vb" : "_mtl_fb") + std::to_string(index);
                // Rounded up to whole 16-byte elements: a structure of 100 bytes takes 7. Unsigned
                // integers carry the bits unchanged, whatever types the members have.
                const uint32_t count = static_cast<uint32_t>((size + 15) / 16);
                entry.buffers.push_back({static_cast<uint32_t>(index), count, uniform});
                globals += "uniform highp uvec4 " + uniform + "[" + std::to_string(count) + "];\n";
                context.buffers[param.name] = {param, uniform};
                continue;
            }
            if (param.type.isTexture)
            {
                if (AttributeIndex(param.attribute, "texture") < 0)
                    Fail(param.line, "textures must be [[texture(n)]] parameters");
                context.textures[param.name] = param;
                continue;
            }
            if (param.type.isSampler)
            {
                if (AttributeIndex(param.attribute, "sampler") < 0)
                    Fail(param.line, "samplers must be [[sampler(n)]] parameters");
                context.samplers[param.name] = param;
                continue;
            }
            const std::string paramText = GlslTypeName(param.type) + " " + GlslIdentifier(param.name);
            // GL's vertex and instance numbers are signed, and GLSL ES does not convert between
            // signed and unsigned on its own, so they are wrapped in uint.
            if (vertex && param.attribute == "vertex_id")
                addCall(paramText, "uint(gl_VertexID)");
            else if (vertex && param.attribute == "instance_id")
                addCall(paramText, "uint(gl_InstanceID)");
            else if (!vertex && param.attribute == "position")
                addCall(paramText, "gl_FragCoord");
            else if (!vertex && param.attribute == "front_facing")
                addCall(paramText, "gl_FrontFacing");
            else
                Fail(param.line, "unsupported parameter '" + param.name + "' of a " + function.qualifier + " function");
        }

        std::string mainText = "void main()\n{\n";
        if (stageIn != nullptr)
        {
            const Struct& s = m_Structs[m_StructIndex.at(stageIn->type.structName)];
            // The stage-in structure is rebuilt as a local variable, member by member, because its
            // fields come from different places: attributes, varyings or GL built-ins.
            mainText += "\t" + s.name + " _mtl_stage_in;\n";
            for (const Member& member : s.members)
            {
                const std::string target = "\t_mtl_stage_in." + GlslIdentifier(member.name) + " = ";
                if (member.arrayLength > 0)
                    Fail(member.line, "arrays are not supported in stage-in structures");
                if (vertex)
                {
                    const int location = AttributeIndex(member.attribute, "attribute");
                    if (location < 0 || location > 15)
                        Fail(member.line, "vertex input '" + member.name + "' needs an [[attribute(n)]] below 16");
                    if (!IsFloatType(member.type))
                        Fail(member.line, "only floating-point vertex attributes are supported");
                    globals += "layout(location = " + std::to_string(location) + ") in " + GlslTypeName(member.type) +
                               " _mtl_in_" + member.name + ";\n";
                    entry.attributes.push_back({static_cast<uint32_t>(location)});
                    mainText += target + "_mtl_in_" + member.name + ";\n";
                }
                else if (member.attribute == "position")
                    mainText += target + "gl_FragCoord;\n";
                else if (member.attribute == "front_facing")
                    mainText += target + "gl_FrontFacing;\n";
                else
                {
                    if (!IsFloatType(member.type))
                        Fail(member.line, "only floating-point values can pass between the stages");
                    const bool flat = member.attribute == "flat";
                    // Inputs are named after the member, as are the vertex outputs below, and GL
                    // links the two stages by that name. The structures of the two functions may
                    // differ, but members that pass between them must share their names.
                    globals += std::string(flat ? "flat " : "") + "in " + GlslTypeName(member.type) + " _mtl_v_" +
                               member.name + ";\n";
                    mainText += target + "_mtl_v_" + member.name + ";\n";
                    entry.varyings.push_back(member.name);
                }
            }
        }
        const std::string returnType = GlslTypeName(function.returnType);
        mainText += "\t" + returnType + " _mtl_result = _mtl_main(" + callArgs + ");\n";
        if (vertex)
        {
            bool havePosition = false;
            if (function.returnType.isStruct)
            {
                const Struct& s = m_Structs[m_StructIndex.at(function.returnType.structName)];
                for (const Member& member : s.members)
                {
                    const std::string value = "_mtl_result." + GlslIdentifier(member.name);
                    if (member.attribute == "position")
                    {
                        // GlslTypeName turns half4 into vec4 as well, so both fit gl_Position.
                        if (member.type.isStruct || member.type.columns != 0 || member.type.components != 4 ||
                            !IsFloatScalar(member.type.scalar))
                            Fail(member.line, "the [[position]] member must be a float4");
                        mainText += "\tgl_Position = " + value + ";\n";
                        havePosition = true;
                    }
                    else if (member.attribute == "point_size")
                        mainText += "\tgl_PointSize = " + value + ";\n";
                    else if (member.attribute.empty() || StartsWith(member.attribute, "user(") || member.attribute == "flat")
                    {
                        if (!IsFloatType(member.type) || member.arrayLength > 0)
                            Fail(member.line, "only floating-point values can pass between the stages");
                        // The "_mtl_v_" prefix means the raw member name needs no GlslIdentifier
                        // here. A "user(...)" attribute is accepted, but the linking still goes by
                        // member name.
                        globals += std::string(member.attribute == "flat" ? "flat " : "") + "out " +
                                   GlslTypeName(member.type) + " _mtl_v_" + member.name + ";\n";
                        mainText += "\t_mtl_v_" + member.name + " = " + value + ";\n";
                        entry.varyings.push_back(member.name);
                    }
                    else
                        Fail(member.line, "unsupported vertex output attribute '" + member.attribute + "'");
                }
            }
            else if (IsFloatType(function.returnType) && function.returnType.components == 4)
            {
                mainText += "\tgl_Position = _mtl_result;\n";
                havePosition = true;
            }
            // The text appended next rewrites gl_Position in place, so something must have been
            // assigned to it. With w at 1, a depth of 0.25 becomes -0.5, and 0 and 1 become -1 and
            // 1.
            if (!havePosition)
                Fail(function.line, "a vertex function must return a [[position]]");
            // Into GL's clip space: row 0 of a target is its top, and depth runs over [-w, w].
            mainText += "\tgl_Position.y = -gl_Position.y;\n\tgl_Position.z = gl_Position.z * 2.0 - gl_Position.w;\n";
        }
        else
        {
            if (function.returnType.isStruct)
            {
                const Struct& s = m_Structs[m_StructIndex.at(function.returnType.structName)];
                for (const Member& member : s.members)
                {
                    const std::string value = "_mtl_result." + GlslIdentifier(member.name);
                    const int colour = AttributeIndex(member.attribute, "color");
                    // Each output carries its index both as location and in its name, so members
                    // may stand in any order.
                    if (colour >= 0)
                    {
                        if (colour > 7 || !IsFloatType(member.type))
                            Fail(member.line, "colour outputs must be floating-point values of index 0-7");
                        globals += "layout(location = " + std::to_string(colour) + ") out " + GlslTypeName(member.type) +
                                   " _mtl_out" + std::to_string(colour) + ";\n";
                        mainText += "\t_mtl_out" + std::to_string(colour) + " = " + value + ";\n";
                    }
                    else if (StartsWith(member.attribute, "depth("))
                        mainText += "\tgl_FragDepth = " + value + ";\n";
                    else
                        Fail(member.line, "unsupported fragment output '" + member.name + "'");
                }
            }
            else if (IsFloatType(function.returnType))
            {
                // A result that is not a structure has no member to carry an index, so it goes to
                // output 0.
                globals += "layout(location = 0) out " + returnType + " _mtl_out0;\n";
                mainText += "\t_mtl_out0 = _mtl_result;\n";
            }
            else
                Fail(function.line, "a fragment function must return colours");
        }
        mainText += "}\n";

        // Must run before the sampler declarations are written, because the sample calls in the
        // body fill entry.textures. The text is inserted further down, after those declarations.
        std::string body = TranslateRange(function.bodyBegin, function.bodyEnd, &context);
        std::string samplers;
        for (const TextureBinding& binding : entry.textures)
            samplers += std::string("uniform ") + (binding.cube ? "samplerCube " : binding.volume ? "sampler3D " : "sampler2D ") + binding.uniform + ";\n";

        std::string text = CommonPrelude();
        // Source order is kept because GLSL, too, needs names declared before use. Each entry gets
        // all structures, constants and helpers, so an error in a helper fails even entries that
        // don't call it.
        for (const Item& item : m_Items)
        {
            if (item.kind == Item::kStruct)
            {
                const Struct& s = m_Structs[item.index];
                text += "struct " + s.name + "\n{\n";
                for (const Member& member : s.members)
                {
                    // Packing, offsets and attributes are left out. A GLSL structure only holds
                    // values already loaded, and the buffer layout is worked into the load
                    // expressions.
                    text += "\t" + GlslTypeName(member.type) + " " + GlslIdentifier(member.name);
                    if (member.arrayLength > 0)
                        text += "[" + std::to_string(member.arrayLength) + "]";
                    text += ";\n";
                }
                text += "};\n";
            }
            else if (item.kind == Item::kConstant)
            {
                const GlobalConstant& constant = m_Constants[item.index];
                text += "const " + GlslTypeName(constant.type) + " " + GlslIdentifier(constant.name) + " = " +
                        TranslateRange(constant.initBegin, constant.initEnd, nullptr) + ";\n";
            }
            else
            {
                const Function& helper = m_Functions[item.index];
                // Entry points are not emitted as functions here: the current one follows as
                // _mtl_main, and the others get texts of their own.
                if (!helper.qualifier.empty())
                    continue;
                text += GlslTypeName(helper.returnType) + " " + GlslIdentifier(helper.name) + "(" + TranslateParams(helper) + ")";
                if (helper.prototype)
                    text += ";\n";
                else
                    text += "\n{\n" + TranslateRange(helper.bodyBegin, helper.bodyEnd, nullptr) + "\n}\n";
            }
        }
        // Uniforms and stage variables come after the structures and helpers but before _mtl_main,
        // whose body uses them.
        text += globals + samplers;
        text += returnType + " _mtl_main(" + callParams + ")\n{\n" + body + "\n}\n";
        text += mainText;
        entry.glsl = std::move(text);
        return entry;
    }

    std::vector<Token> m_Tokens;
    size_t m_Pos = 0;
    // Mutable because the const translating methods raise and lower it through DepthGuard.
    mutable int m_Depth = 0;
    std::vector<Struct> m_Structs;
    // Maps a structure's name to its position in m_Structs. Positions are stored instead of
    // pointers because the vector moves its elements as it grows.
    std::map<std::string, size_t> m_StructIndex;
    std::vector<Function> m_Functions;
    std::vector<GlobalConstant> m_Constants;
    std::vector<Item> m_Items;
};
} // namespace

// The Translator is local to each call, so calls share no parsing state. CompileError does not
// leave this function, but other exceptions, such as a failed allocation, pass through to the
// caller.
TranslateResult Translate(const std::string& source)
{
    try
    {
        Translator translator(source);
        return translator.Run();
    }
    catch (const CompileError& error)
    {
        TranslateResult result;
        result.error = "program_source:" + std::to_string(error.line) + ": error: " + error.message;
        return result;
    }
}
} // namespace mtl::shader
