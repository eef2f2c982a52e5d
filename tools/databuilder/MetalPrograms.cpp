/*
 * Adds Metal programs to a shader text that holds OpenGL ES ones. AddMetalPrograms finds the
 * program blocks through ShaderStructure, picks one GLSL text per keyword set, has
 * TranslateGlslToMetal translate it and inserts the results. That translation runs twice over the
 * same text, once per stage: Preprocess keeps the stage's lines, ParseStage sorts the declarations
 * into lists of token ranges, and TranslateVertex or TranslateFragment writes the Metal text.
 * Their Rewriter records in a shared RewriteContext which globals the body uses, so a body has to
 * be rewritten before the structures, parameters and bindings around it are put together. What the
 * translation does not support ends in Refuse, whose exception the two functions outside the
 * unnamed namespace catch.
 */
#include "tools/databuilder/MetalPrograms.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace databuilder
{
namespace
{
// Thrown inside the translation only; TranslateGlslToMetal turns it into the error text.
struct TranslationError
{
    // AddMetalPrograms also catches this type itself when the shader's outer structure cannot be
    // scanned, and then hands the message to its error list.
    std::string message;
};

// Being noreturn lets functions with a result, such as MatchingClose and MemberLayout, end in a
// refusal without a return statement. The thrown type does not derive from std::exception, so a
// handler for that would not see it; call this only below one of the two try blocks.
[[noreturn]] void Refuse(const std::string& message)
{
    throw TranslationError{message};
}

// ---- the preprocessor: the stage macro, #define, #if/#ifdef/#ifndef/#elif/#else/#endif ----

struct DirectiveTokens
{
    // SplitDirective never stores an empty item, which is what lets an empty string stand for the
    // end in Peek and Next.
    std::vector<std::string> items;
    size_t at = 0;
    // Past the end this gives a reference to a static empty string, so callers can compare the
    // result with an operator without checking the length first.
    const std::string& Peek() const
    {
        static const std::string kEnd;
        return at < items.size() ? items[at] : kEnd;
    }
    // Returns a copy, and at the end an empty string without moving the cursor, so reading too far
    // is harmless and shows up as an unexpected empty token.
    std::string Next() { return at < items.size() ? items[at++] : std::string(); }
};

// Cuts the rest of a directive line into words, two-character operators and single characters:
// "defined(A)&&B==2" becomes defined, (, A, ), &&, B, ==, 2.
DirectiveTokens SplitDirective(const std::string& text)
{
    DirectiveTokens tokens;
    size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c)))
        {
            ++i;
            continue;
        }
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_')
        {
            // Letters and digits share one run, so a number such as 0x10 stays a single token for
            // strtol to read later.
            size_t end = i;
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
                ++end;
            tokens.items.push_back(text.substr(i, end - i));
            i = end;
            continue;
        }
        // Has to come before the single-character case below, which would otherwise split "||"
        // into two tokens that the evaluator does not know.
        if (i + 1 < text.size() && (text.compare(i, 2, "||") == 0 || text.compare(i, 2, "&&") == 0 ||
                                    text.compare(i, 2, "==") == 0 || text.compare(i, 2, "!=") == 0))
        {
            tokens.items.push_back(text.substr(i, 2));
            i += 2;
            continue;
        }
        tokens.items.emplace_back(1, c);
        ++i;
    }
    return tokens;
}

// A recursive-descent evaluator with one method per precedence level, loosest first: Or calls And,
// And calls Compare, Compare calls Unary, and a parenthesis in Unary starts again at Or. Thus "A
// || B && C == 2" groups as A || (B && (C == 2)). Each method consumes exactly the tokens of its
// own operand, so the shared cursor carries the state between them.
class ConditionEvaluator
{
public:
    ConditionEvaluator(DirectiveTokens tokens, const std::map<std::string, std::string>& macros)
        : m_Tokens(std::move(tokens)), m_Macros(macros)
    {
    }

    // Or stops at the first token that continues no expression. Anything left there, such as the B
    // in "A B", is refused instead of being ignored; an empty condition is refused in Unary.
    bool Evaluate()
    {
        const long value = Or();
        if (!m_Tokens.Peek().empty())
            Refuse("unsupported preprocessor condition near '" + m_Tokens.Peek() + "'");
        return value != 0;
    }

private:
    long Or()
    {
        long value = And();
        while (m_Tokens.Peek() == "||")
        {
            m_Tokens.Next();
            // The right side is evaluated into its own variable first. Inside the || expression it
            // would be skipped for a true left side, and its tokens would stay unread.
            const long right = And();
            value = (value != 0 || right != 0) ? 1 : 0;
        }
        return value;
    }
    long And()
    {
        long value = Compare();
        while (m_Tokens.Peek() == "&&")
        {
            m_Tokens.Next();
            // Evaluated even when the left side is 0, for the same reason as in Or: the tokens
            // have to be consumed.
            const long right = Compare();
            value = (value != 0 && right != 0) ? 1 : 0;
        }
        return value;
    }
    long Compare()
    {
        long value = Unary();
        while (m_Tokens.Peek() == "==" || m_Tokens.Peek() == "!=")
        {
            const bool equal = m_Tokens.Next() == "==";
            const long right = Unary();
            // One expression serves both operators. For "2 != 3", equal is false and value ==
            // right is false, so the two agree and the result is 1; for "2 == 3", equal is true,
            // they differ and the result is 0.
            value = ((value == right) == equal) ? 1 : 0;
        }
        return value;
    }
    long Unary()
    {
        const std::string token = m_Tokens.Next();
        if (token == "!" || token == "(")
        {
            // Each '!' and '(' descends one call deeper; a directive line can be as long as the text.
            if (m_Nesting == kMaxNesting)
                Refuse("preprocessor condition nested too deeply");
            // Counted down again on the normal way out. A refusal in between skips that, which
            // does not matter because the exception ends the evaluator's use.
            ++m_Nesting;
            long value = 0;
            // The operand is a single Unary, so '!' binds tighter than a comparison: "!A == 1"
            // means (!A) == 1.
            if (token == "!")
                value = Unary() == 0 ? 1 : 0;
            else
            {
                value = Or();
                if (m_Tokens.Next() != ")")
                    Refuse("expected ')' in a preprocessor condition");
            }
            --m_Nesting;
            return value;
        }
        if (token == "defined")
        {
            // Takes both "defined X" and "defined(X)". The name is looked up as it stands and its
            // value is not read, so a macro defined as 0 or as nothing still counts.
            const bool parenthesised = m_Tokens.Peek() == "(";
            if (parenthesised)
                m_Tokens.Next();
            const std::string name = m_Tokens.Next();
            if (parenthesised && m_Tokens.Next() != ")")
                Refuse("expected ')' after defined");
            return m_Macros.count(name) != 0 ? 1 : 0;
        }
        // Base 0 lets strtol read decimal, hexadecimal (0x10 is 16) and octal (010 is 8), and it
        // stops at the first character that does not fit, such as a suffix.
        if (!token.empty() && std::isdigit(static_cast<unsigned char>(token[0])))
            return std::strtol(token.c_str(), nullptr, 0);
        if (!token.empty() && (std::isalpha(static_cast<unsigned char>(token[0])) || token[0] == '_'))
        {
            // A name that is not defined counts as 0, as in the C preprocessor, and so does one
            // defined without a value.
            const auto found = m_Macros.find(token);
            if (found == m_Macros.end() || found->second.empty())
                return 0;
            return std::strtol(found->second.c_str(), nullptr, 0);
        }
        Refuse("unsupported preprocessor condition near '" + token + "'");
    }

    // Bounds the call stack: one level of parentheses costs a round through Or, And, Compare and
    // Unary.
    static constexpr int kMaxNesting = 256;

    DirectiveTokens m_Tokens;
    // Only a reference, so the map has to outlive the evaluator. Preprocess uses its evaluators
    // within one expression while its map lives on.
    const std::map<std::string, std::string>& m_Macros;
    int m_Nesting = 0;
};

// The text of one stage: the lines the stage's conditions keep, without directives.
std::string Preprocess(const std::string& text, const char* stageMacro)
{
    // The stage macro has the value 1, so both "#ifdef VERTEX" and "#if VERTEX" select that
    // stage's lines. The map is consulted for conditions; kept lines are copied as they stand.
    std::map<std::string, std::string> macros{{stageMacro, "1"}};
    struct Branch
    {
        // Whether the text around the whole conditional is kept. It is stored because #elif and
        // #else need it after the #if has replaced the innermost state; without it an #else inside
        // a dropped region would switch lines on.
        bool outerActive;
        bool taken;    // some branch of this conditional was active
        bool active;
    };
    std::vector<Branch> branches;
    // Looking at the innermost branch is enough, since each branch's active flag already includes
    // the state of those around it.
    const auto active = [&branches] { return branches.empty() || branches.back().active; };
    std::string output;
    size_t start = 0;
    // The loop leaves through the checks for end == text.size(), so a last line without a newline
    // is processed too.
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] != '#')
        {
            if (active())
                output += line + "\n";
            if (end == text.size())
                break;
            continue;
        }
        // White space is allowed both before and after the '#', so "  #  ifdef X" is recognised.
        std::string directive = line.substr(first + 1);
        const size_t nameStart = directive.find_first_not_of(" \t");
        directive = nameStart == std::string::npos ? "" : directive.substr(nameStart);
        size_t nameEnd = 0;
        while (nameEnd < directive.size() && std::isalpha(static_cast<unsigned char>(directive[nameEnd])))
            ++nameEnd;
        const std::string name = directive.substr(0, nameEnd);
        const std::string rest = directive.substr(nameEnd);
        if (name == "if" || name == "ifdef" || name == "ifndef")
        {
            bool condition = false;
            // Inside a dropped region the condition is not even parsed, so syntax the evaluator
            // would refuse does no harm there. The conditional is still pushed, to keep the
            // matching #endif paired.
            if (active())
            {
                DirectiveTokens tokens = SplitDirective(rest);
                if (name == "if")
                    condition = ConditionEvaluator(tokens, macros).Evaluate();
                else
                    condition = (macros.count(tokens.Next()) != 0) == (name == "ifdef");
            }
            const bool outer = active();
            branches.push_back({outer, outer && condition, outer && condition});
        }
        else if (name == "elif")
        {
            if (branches.empty())
                Refuse("#elif without #if");
            Branch& branch = branches.back();
            // The order of the tests matters: the condition is parsed only if it can still decide
            // something. After an "#if 1" branch, taken is true and an #elif stays off whatever it
            // says.
            const bool condition =
                branch.outerActive && !branch.taken && ConditionEvaluator(SplitDirective(rest), macros).Evaluate();
            branch.active = condition;
            branch.taken = branch.taken || condition;
        }
        else if (name == "else")
        {
            if (branches.empty())
                Refuse("#else without #if");
            Branch& branch = branches.back();
            branch.active = branch.outerActive && !branch.taken;
            // Set even if the branch stayed off, so that no later part of the same conditional can
            // become active.
            branch.taken = true;
        }
        else if (name == "endif")
        {
            if (branches.empty())
                Refuse("#endif without #if");
            branches.pop_back();
        }
        else if (!active())
        {
        }
        else if (name == "define")
        {
            // Reached only for kept lines, because the empty branch before it swallows other
            // directives of dropped regions. The value's tokens are joined without spaces.
            DirectiveTokens tokens = SplitDirective(rest);
            const std::string macro = tokens.Next();
            std::string value;
            while (!tokens.Peek().empty())
                value += tokens.Next();
            macros[macro] = value;
        }
        else if (name == "undef")
            macros.erase(SplitDirective(rest).Next());
        else if (name != "version" && name != "extension" && name != "pragma" && name != "line")
            Refuse("unsupported preprocessor directive '#" + name + "'");
        if (end == text.size())
            break;
    }
    // A conditional still open here would have silently dropped or kept everything after it, so
    // the whole stage is refused.
    if (!branches.empty())
        Refuse("unterminated #if");
    return output;
}

// ---- GLSL tokens ----

// Steps `i` over the white space or the comment that starts there, if one does; answers whether it did. A
// block comment without its end is refused with `refuseUnterminated`, otherwise it runs to the text's end.
bool SkipSpaceOrComment(const std::string& text, size_t& i, bool refuseUnterminated)
{
    // Takes one white-space character per call; callers loop until the answer is false. `i` has to
    // be inside the text on entry.
    if (std::isspace(static_cast<unsigned char>(text[i])))
    {
        ++i;
        return true;
    }
    if (text.compare(i, 2, "//") == 0)
    {
        // Stops in front of the newline, which the next call takes as white space.
        while (i < text.size() && text[i] != '\n')
            ++i;
        return true;
    }
    if (text.compare(i, 2, "/*") == 0)
    {
        const size_t end = text.find("*/", i + 2);
        if (end == std::string::npos && refuseUnterminated)
            Refuse("unterminated comment");
        i = end == std::string::npos ? text.size() : end + 2;
        return true;
    }
    return false;
}

// One past the run of letters, digits and underscores from `i`.
size_t WordEnd(const std::string& text, size_t i)
{
    // Gives `i` itself when no word starts there, so callers check the first character before
    // relying on progress.
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'))
        ++i;
    return i;
}

// The token list of a stage is left unchanged after TokenizeGlsl, because declarations and bodies
// are remembered as index ranges into it.
struct Token
{
    enum Kind : uint8_t
    {
        kIdent,
        kNumber,
        kPunct,
    };
    Kind kind = kPunct;
    std::string text;
};

// Tries white space and comments first, so that the '/' of a comment is not taken for a division,
// then words, numbers, long operators and finally single characters.
std::vector<Token> TokenizeGlsl(const std::string& text)
{
    // The first match wins, so the three-character operators have to stand before their
    // two-character beginnings: with "<<" first, "<<=" would come out as "<<" and "=".
    static const char* const kLong[] = {"<<=", ">>=", "<<", ">>", "<=", ">=", "==", "!=", "&&", "||", "^^",
                                        "++",  "--",  "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^="};
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        if (SkipSpaceOrComment(text, i, true))
            continue;
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_')
        {
            const size_t end = WordEnd(text, i);
            tokens.push_back({Token::kIdent, text.substr(i, end - i)});
            i = end;
            continue;
        }
        // A dot starts a number only if a digit follows: ".5" is a number, while the dot in "v.x"
        // becomes punctuation and marks a member access for the Rewriter.
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))))
        {
            size_t end = i;
            // A sign belongs to the number only directly after an e or E: "1.5e-3" is one token,
            // "2.0-x" ends before the minus. The look back stays inside the token, whose first
            // character is a digit or a dot.
            while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '.' ||
                                         ((text[end] == '+' || text[end] == '-') && (text[end - 1] == 'e' || text[end - 1] == 'E'))))
                ++end;
            tokens.push_back({Token::kNumber, text.substr(i, end - i)});
            i = end;
            continue;
        }
        bool matched = false;
        for (const char* punct : kLong)
        {
            const size_t length = std::char_traits<char>::length(punct);
            if (text.compare(i, length, punct) == 0)
            {
                tokens.push_back({Token::kPunct, punct});
                i += length;
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        // A closed list of characters: quotes, '#', backslashes and anything outside it are
        // refused here instead of reaching the Metal text.
        if (std::string("{}()[];,.<>+-*/%=!&|^~?:").find(c) == std::string::npos)
            Refuse(std::string("unexpected character '") + c + "'");
        tokens.push_back({Token::kPunct, std::string(1, c)});
        ++i;
    }
    return tokens;
}

// Precision words are dropped wherever ParseStage and the Rewriter meet them, since Metal
// expresses precision through the type itself.
bool IsPrecision(const std::string& word)
{
    return word == "lowp" || word == "mediump" || word == "highp";
}

// The Metal name of a GLSL type; empty for none.
std::string MetalTypeName(const std::string& glsl)
{
    // The table doubles as the test for "is a type": ParseStage refuses declarations of types it
    // lacks, and Rewriter::Identifier treats a word with an empty result as something other than a
    // type. Adding a type here therefore opens it in both places; a uniform also needs a size in
    // MemberLayout.
    static const std::map<std::string, std::string> kTypes = {
        {"void", "void"},     {"float", "float"},     {"int", "int"},         {"bool", "bool"},
        {"vec2", "float2"},   {"vec3", "float3"},     {"vec4", "float4"},     {"ivec2", "int2"},
        {"ivec3", "int3"},    {"ivec4", "int4"},      {"bvec2", "bool2"},     {"bvec3", "bool3"},
        {"bvec4", "bool4"},   {"mat2", "float2x2"},   {"mat3", "float3x3"},   {"mat4", "float4x4"},
    };
    const auto found = kTypes.find(glsl);
    return found == kTypes.end() ? std::string() : found->second;
}

// Samplers are kept out of MetalTypeName because each becomes two parameters in Metal, a texture
// and a sampler. This also makes ParseStage refuse them as parameters of helper functions.
bool IsSamplerType(const std::string& glsl)
{
    return glsl == "sampler2D" || glsl == "samplerCube" || glsl == "sampler2DShadow";
}

struct Variable
{
    std::string type;   // GLSL type
    std::string name;
};

struct Helper
{
    std::string returnType;
    std::string name;
    std::vector<std::pair<std::string, Variable>> params;   // (qualifier, variable)
    // The first token after the opening brace, while bodyEnd is the closing brace itself: a
    // half-open range that leaves both braces out.
    size_t bodyBegin = 0;
    size_t bodyEnd = 0;
};

// A const at file scope. Its initializer is the half-open token range after '=' and before ';',
// rewritten later by HelperTexts.
struct Constant
{
    Variable variable;
    size_t initBegin = 0;
    size_t initEnd = 0;
};

// One stage's declarations, in source order.
struct StageSource
{
    // Owned by the stage because all the begin and end indices below refer to this vector.
    std::vector<Token> tokens;
    std::vector<Variable> inputs;
    std::vector<Variable> outputs;
    std::vector<Variable> uniforms;
    std::vector<Variable> samplers;
    std::vector<Constant> constants;
    std::vector<Helper> helpers;
    size_t mainBegin = 0;
    size_t mainEnd = 0;
    bool haveMain = false;
};

// `open` has to be the index of an opening token. Just the given pair is counted, so "(a, (b))"
// from token 0 goes to depth 2 at the inner parenthesis and returns 6, the last one. It searches
// to the end of the stage, not of the caller's range.
size_t MatchingClose(const std::vector<Token>& tokens, size_t open, const char* openText, const char* closeText)
{
    int depth = 0;
    for (size_t i = open; i < tokens.size(); ++i)
    {
        if (tokens[i].kind != Token::kPunct)
            continue;
        if (tokens[i].text == openText)
            ++depth;
        else if (tokens[i].text == closeText && --depth == 0)
            return i;
    }
    Refuse(std::string("expected '") + closeText + "'");
}

// Reads declarations at file scope one after another. Function bodies are skipped by matching
// braces and only remembered, so what stands in them is checked when the Rewriter gets there.
// `vertex` decides which way a varying or an "in" points.
StageSource ParseStage(const std::string& text, bool vertex)
{
    StageSource stage;
    stage.tokens = TokenizeGlsl(text);
    const std::vector<Token>& tokens = stage.tokens;
    size_t i = 0;
    const auto expectIdent = [&]() -> const std::string& {
        if (i >= tokens.size() || tokens[i].kind != Token::kIdent)
            Refuse("expected an identifier");
        return tokens[i++].text;
    };
    while (i < tokens.size())
    {
        if (tokens[i].text == ";")
        {
            ++i;
            continue;
        }
        // The semicolon is left for the next round, which skips it as an empty statement; the
        // constant case below does the same.
        if (tokens[i].text == "precision")
        {
            while (i < tokens.size() && tokens[i].text != ";")
                ++i;
            continue;
        }
        std::string storage;
        // For "uniform highp vec4 _Color" this leaves storage as "uniform" and stops at vec4. The
        // first word it does not know is taken for the type, so a qualifier such as layout is
        // refused as an unsupported type.
        while (i < tokens.size() && tokens[i].kind == Token::kIdent)
        {
            const std::string& word = tokens[i].text;
            if (word == "in" || word == "out" || word == "attribute" || word == "varying" || word == "uniform" ||
                word == "const")
                storage = word;
            else if (!IsPrecision(word) && word != "invariant" && word != "smooth" && word != "centroid")
                break;
            ++i;
        }
        const std::string type = expectIdent();
        if (MetalTypeName(type).empty() && !IsSamplerType(type))
            Refuse("unsupported type '" + type + "'");
        const std::string name = expectIdent();
        // A parenthesis after the name is what tells a function from a variable. Precision words
        // leave storage empty, so "highp vec4 f()" passes the check that follows.
        if (i < tokens.size() && tokens[i].text == "(")
        {
            if (!storage.empty())
                Refuse("unexpected qualifier on function '" + name + "'");
            const size_t close = MatchingClose(tokens, i, "(", ")");
            Helper helper;
            helper.returnType = type;
            helper.name = name;
            size_t p = i + 1;
            while (p < close)
            {
                std::string qualifier;
                while (p < close && (IsPrecision(tokens[p].text) || tokens[p].text == "in" || tokens[p].text == "out" ||
                                     tokens[p].text == "inout" || tokens[p].text == "const"))
                {
                    // Precision and const are dropped; in, out or inout is kept, because
                    // HelperTexts turns the last two into references.
                    if (!IsPrecision(tokens[p].text) && tokens[p].text != "const")
                        qualifier = tokens[p].text;
                    ++p;
                }
                // Covers "(void)", which leaves the parameter list empty.
                if (p < close && tokens[p].text == "void")
                {
                    ++p;
                    continue;
                }
                // Each parameter needs a type and a name. An array parameter fails here too, since
                // its '[' is then found where the next type should be.
                if (p + 1 >= close || tokens[p].kind != Token::kIdent || tokens[p + 1].kind != Token::kIdent)
                    Refuse("unsupported parameter list of '" + name + "'");
                if (MetalTypeName(tokens[p].text).empty())
                    Refuse("unsupported parameter type '" + tokens[p].text + "' of '" + name + "'");
                helper.params.push_back({qualifier, Variable{tokens[p].text, tokens[p + 1].text}});
                p += 2;
                if (p < close && tokens[p].text == ",")
                    ++p;
            }
            i = close + 1;
            // A prototype without a body ends here: after its parameter list comes ';' instead of
            // '{'.
            if (i >= tokens.size() || tokens[i].text != "{")
                Refuse("function '" + name + "' needs a body");
            const size_t bodyClose = MatchingClose(tokens, i, "{", "}");
            helper.bodyBegin = i + 1;
            helper.bodyEnd = bodyClose;
            i = bodyClose + 1;
            // main is kept apart because its head is not translated: the two stage translators
            // write their own entry function around its body.
            if (name == "main")
            {
                stage.mainBegin = helper.bodyBegin;
                stage.mainEnd = helper.bodyEnd;
                stage.haveMain = true;
            }
            else
                stage.helpers.push_back(helper);
            continue;
        }
        if (i < tokens.size() && tokens[i].text == "[")
            Refuse("arrays are not supported ('" + name + "')");
        if (storage == "const")
        {
            if (i >= tokens.size() || tokens[i].text != "=")
                Refuse("constant '" + name + "' needs a value");
            // Both ends start just after the '='; the loop then moves the end to the semicolon.
            Constant constant{{type, name}, i + 1, i + 1};
            while (i < tokens.size() && tokens[i].text != ";")
                ++i;
            constant.initEnd = i;
            stage.constants.push_back(constant);
            continue;
        }
        // One declaration may name several variables: "varying vec2 a, b;" yields two entries of
        // type vec2.
        std::vector<Variable> declared{{type, name}};
        while (i < tokens.size() && tokens[i].text == ",")
        {
            ++i;
            declared.push_back({type, expectIdent()});
        }
        if (i >= tokens.size() || tokens[i].text != ";")
            Refuse("expected ';' after '" + name + "'");
        ++i;
        for (const Variable& variable : declared)
        {
            // Brings the GLSL ES 2.0 and 3.0 spellings together: a vertex input is "attribute" or
            // "in", and a varying is an output of the vertex stage but an input of the fragment
            // stage. Samplers leave the uniforms here, since they take no room in the constant
            // buffer. A variable without a storage word falls through to the refusal.
            if (storage == "uniform")
                (IsSamplerType(type) ? stage.samplers : stage.uniforms).push_back(variable);
            else if (storage == "attribute" || (storage == "in" && vertex))
                stage.inputs.push_back(variable);
            else if (storage == "varying")
                (vertex ? stage.outputs : stage.inputs).push_back(variable);
            else if (storage == "out")
                stage.outputs.push_back(variable);
            else if (storage == "in")
                stage.inputs.push_back(variable);
            else
                Refuse("global variables are not supported ('" + name + "')");
        }
    }
    if (!stage.haveMain)
        Refuse(std::string("no main function in the ") + (vertex ? "vertex" : "fragment") + " stage");
    return stage;
}

// ---- statements ----

enum class NameKind : uint8_t
{
    kUniform,
    kInput,
    kOutput,
    // Valid just as the first argument of a texture read, which Rewriter::Sample consumes itself;
    // a sampler name that gets as far as the switch in Identifier is refused.
    kSampler,
    kFragmentOutput,
};

struct SamplerInfo
{
    std::string type;
    int slot = 0;
};

// Shared by a Rewriter and the function that runs it. The caller fills in the names and their
// types; the Rewriter adds local names, usedNames and usesFragCoord, which the caller reads once
// the body is done.
struct RewriteContext
{
    bool vertex = true;
    // The uniform buffer, the inputs and the outputs are parameters or locals of the entry
    // function, so names that live in them can be reached from its body alone.
    bool main = false;
    std::map<std::string, NameKind> globals;
    std::map<std::string, std::string> types;   // GLSL types of the names in reach
    std::map<std::string, SamplerInfo> samplers;
    // Looked up before the globals, so a parameter or local that shares a uniform's name is
    // written plainly, without the buffer's prefix.
    std::set<std::string> locals;
    std::string fragmentOutput;                 // the local the fragment's colour is gathered in
    bool usesFragCoord = false;
    // Globals and samplers that main really touched. Uniforms and textures missing here are left
    // out of the Metal text and its bindings.
    std::set<std::string> usedNames;
    std::string where;
};

// Returns half-open token ranges, one per argument, for the call whose parentheses are at `open`
// and `close`. Commas inside nested brackets do not split: "(a, vec2(b, c))" gives two ranges.
std::vector<std::pair<size_t, size_t>> SplitArguments(const std::vector<Token>& tokens, size_t open, size_t close)
{
    std::vector<std::pair<size_t, size_t>> args;
    size_t start = open + 1;
    int depth = 0;
    for (size_t k = open + 1; k < close; ++k)
    {
        const std::string& text = tokens[k].text;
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
    // An empty pair of parentheses gives no argument at all, but after a comma the last range is
    // added even if it is empty, so the count still shows it.
    if (start < close || !args.empty())
        args.emplace_back(start, close);
    return args;
}

// Maps by position within the set: "rgb" becomes "xyz" and "st" becomes "xy". Names with a letter
// outside both sets, such as "xy", or longer than four letters come back unchanged.
std::string SwizzleToXyzw(const std::string& text)
{
    static const std::string kSets[] = {"rgba", "stpq"};
    for (const std::string& set : kSets)
    {
        if (text.size() > 4 || text.find_first_not_of(set) != std::string::npos)
            continue;
        std::string mapped;
        for (char c : text)
            mapped += "xyzw"[set.find(c)];
        return mapped;
    }
    return text;
}

// Turns token ranges into Metal text in one pass. Range copies punctuation and numbers and hands
// words to Identifier, which may consume several tokens and returns the index to go on from;
// Sample and MatrixConstructor call Range again for their arguments.
class Rewriter
{
public:
    Rewriter(const std::vector<Token>& tokens, RewriteContext& context) : m_Tokens(tokens), m_Context(context) {}

    std::string Range(size_t begin, size_t end)
    {
        std::string out;
        int parenDepth = 0;
        size_t i = begin;
        while (i < end)
        {
            const Token& token = m_Tokens[i];
            if (token.kind == Token::kPunct)
            {
                // Lines are broken only outside parentheses, so the semicolons of a for header
                // stay on one line. Calls that Sample or MatrixConstructor consume whole bring in
                // both of their parentheses together, which keeps this count balanced.
                if (token.text == "(")
                    ++parenDepth;
                else if (token.text == ")")
                    --parenDepth;
                Emit(out, token.text);
                if (parenDepth == 0 && (token.text == ";" || token.text == "{" || token.text == "}"))
                    out += "\n";
                ++i;
                continue;
            }
            if (token.kind == Token::kNumber)
            {
                Emit(out, token.text);
                ++i;
                continue;
            }
            i = Identifier(i, end, out);
        }
        return out;
    }

private:
    // Puts a space between tokens unless one side binds tightly, so words cannot run together. The
    // tokens of "v.xy*(2.0)" come out as "v.xy * (2.0)": the parenthesis is glued to a word before
    // it, as in a call, but not to an operator.
    static void Emit(std::string& out, const std::string& text)
    {
        const bool glue = text == "." || text == "," || text == ";" || text == ")" || text == "]" || text == "[" ||
                          (text == "(" && !out.empty() && (std::isalnum(static_cast<unsigned char>(out.back())) || out.back() == '_'));
        if (!out.empty() && out.back() != '\n' && out.back() != '(' && out.back() != '[' && out.back() != '.' && !glue)
            out += ' ';
        out += text;
    }

    // False past the end of the tokens, so look-ahead needs no bounds check of its own.
    bool Is(size_t index, const char* text) const { return index < m_Tokens.size() && m_Tokens[index].text == text; }

    // Empty for a name whose type was not recorded; MatrixConstructor refuses a lone argument of
    // that sort instead of guessing.
    std::string TypeOf(const std::string& name) const
    {
        const auto found = m_Context.types.find(name);
        return found == m_Context.types.end() ? std::string() : found->second;
    }

    // Writes the word at `i` and returns the index of the next token to handle. The order of the
    // cases is part of the meaning: member names first, then keywords and functions, types, local
    // names, built-in variables and last the stage's globals.
    size_t Identifier(size_t i, size_t end, std::string& out)
    {
        const std::string& name = m_Tokens[i].text;
        // Has to be the first test: a component after a dot that happens to share the name of a
        // uniform or local must not be looked up as one.
        if (i > 0 && m_Tokens[i - 1].text == ".")
        {
            Emit(out, SwizzleToXyzw(name));
            return i + 1;
        }
        if (IsPrecision(name) || name == "const")
            return i + 1;
        if (name == "discard")
        {
            if (m_Context.vertex)
                Refuse("discard in a vertex stage");
            Emit(out, "discard_fragment()");
            return i + 1;
        }
        // GLSL's main returns nothing while the Metal entry function returns the output structure,
        // so a bare return has to hand that over.
        if (name == "return" && m_Context.main)
        {
            if (!Is(i + 1, ";"))
                Refuse("main returns a value");
            // The fragment version needs two statements and wraps them in braces, so that "if (a)
            // return;" still governs both.
            if (m_Context.vertex)
                Emit(out, "return _mtl_o;");
            else
                Emit(out, "{ _mtl_o._glesFragData_0 = half4(" + m_Context.fragmentOutput + "); return _mtl_o; }");
            out += "\n";
            // Skips the semicolon as well, because the text written above already contains it.
            return i + 2;
        }
        // The spellings of both GLSL ES versions and of their extensions meet here; Sample tells
        // them apart by "Lod" in the function's name and by the sampler's declared type.
        if (name == "texture" || name == "texture2D" || name == "textureCube" || name == "shadow2DEXT" ||
            name == "textureLod" || name == "texture2DLodEXT" || name == "textureCubeLodEXT")
            return Sample(i, end, out);
        // Metal's fmod truncates while GLSL's mod floors: mod(-1.0, 3.0) is 2.0 and fmod gives
        // -1.0. A mere change of name would alter results for negative operands.
        if (name == "mod")
            Refuse("mod() is not supported");
        if (name == "inversesqrt")
        {
            Emit(out, "rsqrt");
            return i + 1;
        }
        // Metal has a separate name for the two-argument form. Only the name is written here; the
        // arguments go through Range as usual.
        if (name == "atan" && Is(i + 1, "("))
        {
            const size_t close = MatchingClose(m_Tokens, i + 1, "(", ")");
            Emit(out, SplitArguments(m_Tokens, i + 1, close).size() == 2 ? "atan2" : "atan");
            return i + 1;
        }
        const std::string metalType = MetalTypeName(name);
        if (!metalType.empty())
        {
            // A declaration brings a local name into reach.
            if (i + 2 < end && m_Tokens[i + 1].kind == Token::kIdent &&
                (Is(i + 2, "=") || Is(i + 2, ";") || Is(i + 2, ",") || Is(i + 2, "[")))
            {
                // Writes just the type. The loop below looks ahead to record the declared names,
                // and returning i + 1 then sends names and initializers through Range, where the
                // names are already known as local.
                Emit(out, metalType);
                size_t k = i + 1;
                while (k < end && m_Tokens[k].kind == Token::kIdent)
                {
                    Declare(m_Tokens[k].text, name);
                    // Further names of the same declaration follow top-level commas.
                    size_t next = k + 1;
                    int depth = 0;
                    // Depth keeps commas inside calls apart from those between names: in "float a
                    // = f(b, c), d;" it records a and d but not c.
                    while (next < end && !(depth == 0 && (Is(next, ",") || Is(next, ";") || Is(next, ")"))))
                    {
                        if (Is(next, "(") || Is(next, "["))
                            ++depth;
                        else if (Is(next, ")") || Is(next, "]"))
                            --depth;
                        ++next;
                    }
                    if (!Is(next, ","))
                        break;
                    k = next + 1;
                }
                return i + 1;
            }
            // Matrix constructors need a rewrite because Metal does not take every form GLSL does.
            // For vectors, changing the type's name is enough, so they fall through to the line
            // below.
            if (Is(i + 1, "(") && name.rfind("mat", 0) == 0)
                return MatrixConstructor(i, out);
            Emit(out, metalType);
            return i + 1;
        }
        if (m_Context.locals.count(name) != 0)
        {
            Emit(out, name);
            return i + 1;
        }
        if (name == "gl_Position")
        {
            if (!m_Context.vertex)
                Refuse("gl_Position in a fragment stage");
            Emit(out, "_mtl_o.gl_Position");
            return i + 1;
        }
        if (name == "gl_FragCoord")
        {
            if (m_Context.vertex || !m_Context.main)
                Refuse("gl_FragCoord outside the fragment stage's main function");
            // Tells TranslateFragment to declare the _glesFragCoord local written here, along with
            // the position input and the uniforms it is computed from.
            m_Context.usesFragCoord = true;
            Emit(out, "_glesFragCoord");
            return i + 1;
        }
        if (name == "gl_FragColor")
        {
            if (m_Context.vertex || !m_Context.main)
                Refuse("gl_FragColor outside the fragment stage's main function");
            // Reads and writes go to a float4 local, which is converted to the output's half4 only
            // when main returns.
            Emit(out, m_Context.fragmentOutput);
            return i + 1;
        }
        // Built-ins without a case above, gl_PointSize and gl_FragData among them, stop the
        // translation here.
        if (name.rfind("gl_", 0) == 0)
            Refuse("unsupported built-in '" + name + "'");
        const auto global = m_Context.globals.find(name);
        if (global == m_Context.globals.end())
        {
            // Keywords such as if and for, helper functions and built-ins such as dot pass through
            // under their own names.
            Emit(out, name);
            return i + 1;
        }
        // Helpers are written as free functions that do not receive the structures, so a uniform
        // or varying has to be passed to them as an argument.
        if (!m_Context.main)
            Refuse("function " + m_Context.where + " reads '" + name + "', which only main may use");
        m_Context.usedNames.insert(name);
        switch (global->second)
        {
            case NameKind::kUniform:
                Emit(out, "_mtl_u." + name);
                break;
            case NameKind::kInput:
                Emit(out, "_mtl_i." + name);
                break;
            case NameKind::kOutput:
                Emit(out, "_mtl_o." + name);
                break;
            case NameKind::kFragmentOutput:
                Emit(out, m_Context.fragmentOutput);
                break;
            case NameKind::kSampler:
                Refuse("sampler '" + name + "' outside a texture read");
        }
        return i + 1;
    }

    void Declare(const std::string& local, const std::string& type)
    {
        // Locals and types are updated together: the first decides how the name is written, the
        // second how a matrix built from it is translated.
        m_Context.locals.insert(local);
        m_Context.types[local] = type;
    }

    // Translates a whole texture call and returns the index after its closing parenthesis. With a
    // local uv, "texture2DLodEXT(_MainTex, uv, 2.0)" becomes "(_MainTex.sample(_mtlsmp__MainTex,
    // uv, level(2.0)))".
    size_t Sample(size_t i, size_t end, std::string& out)
    {
        const std::string& function = m_Tokens[i].text;
        if (!Is(i + 1, "("))
            Refuse("'" + function + "' is not called");
        const size_t close = MatchingClose(m_Tokens, i + 1, "(", ")");
        // MatchingClose looks through all tokens of the stage, so the parenthesis it finds may lie
        // beyond the range being rewritten.
        if (close >= end)
            Refuse("unbalanced call of '" + function + "'");
        const auto args = SplitArguments(m_Tokens, i + 1, close);
        // The first argument has to be exactly one token, as it is looked up by name as a sampler.
        if (args.size() < 2 || args.size() > 3 || args[0].second != args[0].first + 1)
            Refuse("unsupported call of '" + function + "'");
        const std::string sampler = m_Tokens[args[0].first].text;
        const auto info = m_Context.samplers.find(sampler);
        if (info == m_Context.samplers.end())
            Refuse("'" + sampler + "' is not a sampler");
        if (m_Context.vertex)
            Refuse("texture reads in a vertex stage are not supported");
        if (!m_Context.main)
            Refuse("function " + m_Context.where + " reads the texture '" + sampler + "'");
        // Recorded here because the sampler's token does not pass through Identifier; without this
        // TranslateFragment would leave out its texture parameter.
        m_Context.usedNames.insert(sampler);
        const std::string coordinate = Range(args[1].first, args[1].second);
        const std::string smp = "_mtlsmp_" + sampler;
        const bool lod = function.find("Lod") != std::string::npos;
        std::string option;
        // The third argument is an explicit level for the Lod functions and a bias for the others;
        // Metal takes either as a tagged option.
        if (args.size() == 3)
            option = std::string(", ") + (lod ? "level(" : "bias(") + Range(args[2].first, args[2].second) + ")";
        else if (lod)
            Refuse("'" + function + "' needs a level");
        if (info->second.type == "sampler2DShadow")
        {
            // step(edge, x) is 1 when x is at least edge. A reference of 0.4 against a stored
            // depth of 0.5 gives 1, a reference of 0.6 gives 0. The coordinate's text is written
            // twice, once for its z and once for its xy.
            if (args.size() != 2)
                Refuse("unsupported shadow read");
            // The comparison of the shadow map's depth with the reference, as a less-or-equal compare
            // sampler gives it.
            Emit(out, "step((" + coordinate + ").z, " + sampler + ".sample(" + smp + ", (" + coordinate + ").xy).x)");
        }
        else
            Emit(out, "(" + sampler + ".sample(" + smp + ", " + coordinate + option + "))");
        return close + 1;
    }

    // The number of arguments tells the forms apart: for mat3, one is a conversion or a scalar,
    // three are columns and nine are single components. Other counts are refused.
    size_t MatrixConstructor(size_t i, std::string& out)
    {
        const std::string& name = m_Tokens[i].text;
        // The fourth character of the name is the dimension: "mat3" gives 3.
        const int size = name[3] - '0';
        const size_t close = MatchingClose(m_Tokens, i + 1, "(", ")");
        const auto args = SplitArguments(m_Tokens, i + 1, close);
        const std::string metalType = MetalTypeName(name);
        std::vector<std::string> values;
        for (const auto& [begin, end] : args)
            values.push_back(Range(begin, end));
        if (args.size() == 1)
        {
            // A type can be looked up only for an argument that is a single name; for a longer
            // expression it stays empty.
            const bool single = args[0].second == args[0].first + 1 && m_Tokens[args[0].first].kind == Token::kIdent;
            const std::string type = single ? TypeOf(m_Tokens[args[0].first].text) : std::string();
            if (type.rfind("mat", 0) == 0 && type != name)
            {
                // The upper-left part of a larger matrix, column by column.
                const int from = type[3] - '0';
                if (from < size)
                    Refuse("widening " + type + " to " + name + " is not supported");
                // With a mat4 m, "mat3(m)" becomes "float3x3(m[0].xyz, m[1].xyz, m[2].xyz)"; the
                // component list is the first `size` letters of "xyzw".
                std::string text = metalType + "(";
                for (int c = 0; c < size; ++c)
                    text += std::string(c > 0 ? ", " : "") + values[0] + "[" + std::to_string(c) + "]." +
                            std::string("xyzw", size_t(size));
                Emit(out, text + ")");
                return close + 1;
            }
            // Written through unchanged: a matrix of the same size, a scalar, which both languages
            // put on the diagonal, or an expression of several tokens.
            if (type.rfind("mat", 0) == 0 || type == "float" || args[0].second != args[0].first + 1 ||
                m_Tokens[args[0].first].kind == Token::kNumber)
            {
                Emit(out, metalType + "(" + values[0] + ")");
                return close + 1;
            }
            // Left for a lone name that is neither a float nor a matrix, or whose type is not
            // recorded.
            Refuse("cannot tell the type of the argument of " + name);
        }
        // As many arguments as columns: each is taken as one column vector, which Metal accepts in
        // the same order.
        if (int(args.size()) == size)
        {
            std::string text = metalType + "(";
            for (size_t k = 0; k < values.size(); ++k)
                text += (k > 0 ? ", " : "") + values[k];
            Emit(out, text + ")");
            return close + 1;
        }
        if (int(args.size()) == size * size)
        {
            // Scalars column by column.
            std::string text = metalType + "(";
            // Groups the scalars into column vectors: "mat2(a, b, c, d)" becomes
            // "float2x2(float2(a, b), float2(c, d))". The index c * size + r follows GLSL's
            // column-major order.
            for (int c = 0; c < size; ++c)
            {
                text += std::string(c > 0 ? ", " : "") + "float" + std::to_string(size) + "(";
                for (int r = 0; r < size; ++r)
                    text += (r > 0 ? ", " : "") + values[size_t(c * size + r)];
                text += ")";
            }
            Emit(out, text + ")");
            return close + 1;
        }
        Refuse("unsupported " + name + " constructor");
    }

    const std::vector<Token>& m_Tokens;
    // Held by reference so that what the Rewriter records is visible to its creator afterwards.
    RewriteContext& m_Context;
};

// ---- the translated texts ----

struct VertexInputRow
{
    const char* glslName;
    const char* bindName;
    const char* channel;
    int slot;   // the vertex input slot; attributes are numbered in slot order
};
// Only the order of the slots counts, not their gaps: a shader with _glesVertex (slot 1) and
// _glesMultiTexCoord0 (slot 5) gets the attributes 0 and 1. An input whose name is not listed is
// refused.
const VertexInputRow kVertexInputs[] = {
    {"_glesVertex", "vertex", "Vertex", 1},          {"_glesColor", "color", "Color", 2},
    {"_glesNormal", "normal", "Normal", 3},          {"_glesMultiTexCoord0", "texcoord", "TexCoord0", 5},
    {"_glesMultiTexCoord1", "texcoord1", "TexCoord1", 6}, {"_glesTANGENT", "tangent", "TexCoord2", 7},
};

// Size and alignment of a constant-buffer member in the platform's layout.
std::pair<int, int> MemberLayout(const std::string& type)
{
    // The sizes have to match how Metal lays out the generated structure. A float3 takes 16 bytes
    // there, so a float after a vec3 at offset 0 lands at 16, not 12; a mat3 is three such
    // columns, 48 bytes.
    if (type == "float")
        return {4, 4};
    if (type == "vec2")
        return {8, 8};
    if (type == "vec3" || type == "vec4")
        return {16, 16};
    if (type == "mat2")
        return {16, 8};
    if (type == "mat3")
        return {48, 16};
    if (type == "mat4")
        return {64, 16};
    // Integer and boolean uniforms get this far, since MetalTypeName knows them. One that main
    // does not use is filtered out earlier and causes no refusal.
    Refuse("unsupported uniform type '" + type + "'");
}

// The constant buffer of one stage over the uniforms it reads: its structure and its bindings.
void AppendConstantBuffer(const std::vector<Variable>& uniforms, std::string& structText, std::string& bindings)
{
    // Leaves structText empty, which both callers take as the sign to omit the _mtl_u parameter.
    if (uniforms.empty())
        return;
    structText += "struct xlatMtlShaderUniform {\n";
    int offset = 0;
    std::string values;
    for (const Variable& uniform : uniforms)
    {
        const auto [size, align] = MemberLayout(uniform.type);
        // Rounds up to the member's alignment: offset 4 with alignment 16 gives (4 + 15) / 16 * 16
        // = 16. Structure member and binding line are written in the same round, so their order
        // cannot drift apart.
        offset = (offset + align - 1) / align * align;
        structText += "  " + MetalTypeName(uniform.type) + " " + uniform.name + ";\n";
        const std::string at = std::to_string(offset);
        // The dimension is added only when it is not 4: a mat4 at 0 gives "Matrix 0 [name]", a
        // mat3 "Matrix 0 [name] 3". Vectors follow the same rule.
        if (uniform.type.rfind("mat", 0) == 0)
            values += "Matrix " + at + " [" + uniform.name + "]" + (uniform.type == "mat4" ? "" : " " + uniform.type.substr(3)) + "\n";
        else if (uniform.type == "float")
            values += "Float " + at + " [" + uniform.name + "]\n";
        else
            values += "Vector " + at + " [" + uniform.name + "]" + (uniform.type == "vec4" ? "" : " " + uniform.type.substr(3)) + "\n";
        offset += size;
    }
    structText += "};\n";
    // The size is rounded up to 16 bytes: a mat4 and a float end at 68, which is written as 80.
    // The buffer is bound at 0, matching [[buffer(0)]] in the entry function.
    bindings += "ConstBuffer \"$Globals\" " + std::to_string((offset + 15) / 16 * 16) + "\n" + values + "BindCB \"$Globals\" 0\n";
}

// Writes the constants, then the helper functions, in source order. It also enters the constants
// into the caller's context as locals, so it has to run before main's body is rewritten.
std::string HelperTexts(const StageSource& stage, RewriteContext& context)
{
    std::string text;
    for (const Constant& constant : stage.constants)
    {
        // An empty context: an initializer may use literals, functions and earlier constants,
        // whose names pass through unchanged.
        RewriteContext constantContext;
        constantContext.where = "'" + constant.variable.name + "'";
        Rewriter rewriter(stage.tokens, constantContext);
        text += "constant " + MetalTypeName(constant.variable.type) + " " + constant.variable.name + " = " +
                rewriter.Range(constant.initBegin, constant.initEnd) + ";\n";
        context.locals.insert(constant.variable.name);
        context.types[constant.variable.name] = constant.variable.type;
    }
    for (const Helper& helper : stage.helpers)
    {
        // A fresh context per helper keeps its parameters and locals out of main and of the other
        // helpers. The globals are copied in so that a use of one is recognised and refused, not
        // written as an unknown name.
        RewriteContext helperContext;
        helperContext.vertex = context.vertex;
        helperContext.globals = context.globals;
        helperContext.samplers = context.samplers;
        helperContext.where = "'" + helper.name + "'";
        for (const Constant& constant : stage.constants)
            helperContext.locals.insert(constant.variable.name);
        std::string params;
        for (const auto& [qualifier, variable] : helper.params)
        {
            helperContext.locals.insert(variable.name);
            helperContext.types[variable.name] = variable.type;
            // GLSL's out and inout become references in Metal's thread address space: "inout vec3
            // c" is written as "thread float3& c".
            params += (params.empty() ? "" : ", ") +
                      std::string(qualifier == "out" || qualifier == "inout" ? "thread " : "") +
                      MetalTypeName(variable.type) + (qualifier == "out" || qualifier == "inout" ? "& " : " ") +
                      variable.name;
        }
        Rewriter rewriter(stage.tokens, helperContext);
        text += MetalTypeName(helper.returnType) + " " + helper.name + " (" + params + ")\n{\n" +
                rewriter.Range(helper.bodyBegin, helper.bodyEnd) + "}\n";
    }
    return text;
}

std::string QuotedProgram(const std::string& text)
{
    // The text is stored between quotes and ScanShader ends a string at the next quote, without
    // escapes, so one inside would cut the program short.
    if (text.find('"') != std::string::npos)
        Refuse("a translated text may not hold quotes");
    return "\"" + text + "\"\n";
}

// Rewrites helpers and main first and then builds the text around them, because which uniforms the
// structure needs is known only after main's body has been through the Rewriter.
std::string TranslateVertex(const StageSource& stage)
{
    RewriteContext context;
    context.vertex = true;
    for (const Variable& v : stage.uniforms)
        context.globals[v.name] = NameKind::kUniform, context.types[v.name] = v.type;
    for (const Variable& v : stage.inputs)
        context.globals[v.name] = NameKind::kInput, context.types[v.name] = v.type;
    for (const Variable& v : stage.outputs)
        context.globals[v.name] = NameKind::kOutput, context.types[v.name] = v.type;
    for (const Variable& v : stage.samplers)
    {
        // Registered even though a vertex stage cannot read textures, so that Sample can name that
        // as the reason. A sampler that is declared but unused does no harm.
        context.globals[v.name] = NameKind::kSampler;
        context.samplers[v.name] = {v.type, 0};
    }
    const std::string helpers = HelperTexts(stage, context);
    context.main = true;
    context.where = "main";
    Rewriter rewriter(stage.tokens, context);
    const std::string body = rewriter.Range(stage.mainBegin, stage.mainEnd);

    std::string bindings;
    std::string inputStruct;
    std::vector<const VertexInputRow*> rows;
    for (const Variable& input : stage.inputs)
    {
        const VertexInputRow* row = nullptr;
        for (const VertexInputRow& candidate : kVertexInputs)
            if (input.name == candidate.glslName)
                row = &candidate;
        if (row == nullptr)
            Refuse("unknown vertex input '" + input.name + "'");
        // rows stays parallel to stage.inputs: rows[k] describes inputs[k], which the numbering
        // below relies on.
        rows.push_back(row);
    }
    std::vector<const VertexInputRow*> bySlot = rows;
    std::sort(bySlot.begin(), bySlot.end(), [](const VertexInputRow* a, const VertexInputRow* b) { return a->slot < b->slot; });
    for (size_t k = 0; k < stage.inputs.size(); ++k)
    {
        // The attribute number is the input's position in slot order, while the members keep their
        // declaration order.
        const int attribute = int(std::find(bySlot.begin(), bySlot.end(), rows[k]) - bySlot.begin());
        inputStruct += "  " + MetalTypeName(stage.inputs[k].type) + " " + stage.inputs[k].name + " [[attribute(" +
                       std::to_string(attribute) + ")]];\n";
    }
    // Written in slot order, so the nth Bind line belongs to attribute n, counted from 0.
    for (const VertexInputRow* row : bySlot)
        bindings += std::string("Bind \"") + row->bindName + "\" " + row->channel + "\n";

    std::vector<Variable> usedUniforms;
    for (const Variable& v : stage.uniforms)
        if (context.usedNames.count(v.name) != 0)
            usedUniforms.push_back(v);
    std::string uniformStruct;
    AppendConstantBuffer(usedUniforms, uniformStruct, bindings);

    std::string text = "metal_vs\n#include <metal_stdlib>\nusing namespace metal;\n";
    std::string params;
    if (!inputStruct.empty())
    {
        text += "struct xlatMtlShaderInput {\n" + inputStruct + "};\n";
        params += "xlatMtlShaderInput _mtl_i [[stage_in]]";
    }
    text += "struct xlatMtlShaderOutput {\n  float4 gl_Position [[position]];\n";
    // Outputs are written whether used or not, under their GLSL names, since Metal matches them to
    // the fragment stage's inputs by name.
    for (const Variable& output : stage.outputs)
        text += "  " + MetalTypeName(output.type) + " " + output.name + ";\n";
    text += "};\n" + uniformStruct + helpers;
    if (!uniformStruct.empty())
        params += std::string(params.empty() ? "" : ", ") + "constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]]";
    // A final return is added for a main that runs to its end; early returns were already
    // rewritten by the Rewriter.
    text += "vertex xlatMtlShaderOutput xlatMtlMain (" + params + ")\n{\n  xlatMtlShaderOutput _mtl_o;\n" + body +
            "return _mtl_o;\n}\n";
    return QuotedProgram(text) + bindings;
}

// Follows the same order as TranslateVertex, and after the body also checks whether gl_FragCoord
// was used, which adds a local, an input member and up to two uniforms.
std::string TranslateFragment(const StageSource& stage)
{
    RewriteContext context;
    context.vertex = false;
    // The name of the float4 local that stands for gl_FragColor or the declared output; the shader
    // can read it back at full precision before it is narrowed to half4.
    context.fragmentOutput = "_glesFragColor";
    for (const Variable& v : stage.uniforms)
        context.globals[v.name] = NameKind::kUniform, context.types[v.name] = v.type;
    for (const Variable& v : stage.inputs)
        context.globals[v.name] = NameKind::kInput, context.types[v.name] = v.type;
    // None at all is fine: a GLSL ES 2.0 text writes gl_FragColor instead of declaring an output.
    if (stage.outputs.size() > 1)
        Refuse("more than one fragment output");
    for (const Variable& v : stage.outputs)
    {
        if (v.type != "vec4")
            Refuse("the fragment output must be a vec4");
        context.globals[v.name] = NameKind::kFragmentOutput;
    }
    for (size_t k = 0; k < stage.samplers.size(); ++k)
    {
        context.globals[stage.samplers[k].name] = NameKind::kSampler;
        context.samplers[stage.samplers[k].name] = {stage.samplers[k].type, int(k)};
    }
    const std::string helpers = HelperTexts(stage, context);
    context.main = true;
    context.where = "main";
    Rewriter rewriter(stage.tokens, context);
    std::string body = rewriter.Range(stage.mainBegin, stage.mainEnd);

    // A copy, because the stage is const and the code below may have to append uniforms the shader
    // does not declare.
    std::vector<Variable> uniforms = stage.uniforms;
    if (context.usesFragCoord)
    {
        // The platform counts pixel rows from the top of the target, the GLSL from the bottom. Targets
        // drawn with the inverted projection (render textures) hold their rows bottom first already.
        for (const char* name : {"_ProjectionParams", "_ScreenParams"})
        {
            // Added only if the shader has no global of that name, since the structure would
            // otherwise hold the member twice.
            if (context.globals.count(name) == 0)
                uniforms.push_back({"vec4", name});
            // Marked as used even if the body does not name them; the filter below would drop them
            // and leave the prepended line without its members.
            context.usedNames.insert(name);
        }
        // Put in front of the finished body, as it is already Metal text. In a target 100 rows
        // high the topmost row's y of 0.5 becomes 99.5; with a negative _ProjectionParams.x it
        // stays 0.5.
        body = "float4 _glesFragCoord = float4(_mtl_i.gl_FragCoord.x, (_mtl_u._ProjectionParams.x < 0.0) ? "
               "_mtl_i.gl_FragCoord.y : (_mtl_u._ScreenParams.y - _mtl_i.gl_FragCoord.y), _mtl_i.gl_FragCoord.z, "
               "_mtl_i.gl_FragCoord.w);\n" + body;
    }
    std::string bindings;
    std::vector<Variable> usedUniforms;
    for (const Variable& v : uniforms)
        if (context.usedNames.count(v.name) != 0)
            usedUniforms.push_back(v);
    std::string uniformStruct;
    AppendConstantBuffer(usedUniforms, uniformStruct, bindings);

    std::string text = "metal_fs\n#include <metal_stdlib>\nusing namespace metal;\n";
    std::string params;
    std::string inputStruct;
    for (const Variable& input : stage.inputs)
        inputStruct += "  " + MetalTypeName(input.type) + " " + input.name + ";\n";
    if (context.usesFragCoord)
        inputStruct += "  float4 gl_FragCoord [[position]];\n";
    if (!inputStruct.empty())
    {
        text += "struct xlatMtlShaderInput {\n" + inputStruct + "};\n";
        params += "xlatMtlShaderInput _mtl_i [[stage_in]]";
    }
    text += "struct xlatMtlShaderOutput {\n  half4 _glesFragData_0 [[color(0)]];\n};\n" + uniformStruct + helpers;
    if (!uniformStruct.empty())
        params += std::string(params.empty() ? "" : ", ") + "constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]]";
    // Numbers are given to used samplers only: of A, B and C with B unused, A gets 0 and C gets 1.
    // Texture, sampler and SetTexture line share that number and have to stay in step.
    int slot = 0;
    for (const Variable& sampler : stage.samplers)
    {
        if (context.usedNames.count(sampler.name) == 0)
            continue;
        const std::string index = std::to_string(slot++);
        // A sampler2DShadow is declared as a plain 2D texture as well, since Sample does the depth
        // comparison in shader code.
        const char* textureType = sampler.type == "samplerCube" ? "texturecube<float> " : "texture2d<float> ";
        params += std::string(params.empty() ? "" : ", ") + textureType + sampler.name + " [[texture(" + index +
                  ")]], sampler _mtlsmp_" + sampler.name + " [[sampler(" + index + ")]]";
        bindings += "SetTexture " + index + " [" + sampler.name + "] " +
                    (sampler.type == "samplerCube" ? "CUBE" : "2D") + " " + index + "\n";
    }
    // The colour starts at zero, so a main that leaves it unwritten still returns a defined value.
    // The closing conversion repeats what the Rewriter writes for an early return.
    text += "fragment xlatMtlShaderOutput xlatMtlMain (" + params + ")\n{\n  xlatMtlShaderOutput _mtl_o;\n  float4 " +
            context.fragmentOutput + " = float4(0.0);\n" + body + "_mtl_o._glesFragData_0 = half4(" +
            context.fragmentOutput + ");\nreturn _mtl_o;\n}\n";
    return QuotedProgram(text) + bindings;
}

// ---- the shader text's structure ----

struct ShaderToken
{
    enum Kind : uint8_t
    {
        kWord,
        kString,
        kOpen,
        kClose,
        kOther,
    };
    // Tokens hold offsets and not text, because AddMetalPrograms needs the exact places at which
    // to insert.
    Kind kind;
    size_t begin;
    size_t end;   // one past; a string's quotes included
};

// Splits the shader text just finely enough to find blocks. A string is one token, so braces
// inside a program's text do not count as structure, and quotes or braces in comments are skipped.
// An unterminated comment runs to the end here instead of being refused.
std::vector<ShaderToken> ScanShader(const std::string& text)
{
    std::vector<ShaderToken> tokens;
    size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        if (SkipSpaceOrComment(text, i, false))
            continue;
        if (c == '"')
        {
            const size_t end = text.find('"', i + 1);
            if (end == std::string::npos)
                Refuse("unterminated string in the shader text");
            tokens.push_back({ShaderToken::kString, i, end + 1});
            i = end + 1;
            continue;
        }
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_')
        {
            const size_t end = WordEnd(text, i);
            tokens.push_back({ShaderToken::kWord, i, end});
            i = end;
            continue;
        }
        tokens.push_back({c == '{' ? ShaderToken::kOpen : c == '}' ? ShaderToken::kClose : ShaderToken::kOther, i, i + 1});
        ++i;
    }
    return tokens;
}

// Used for the structure's keywords, so "SubProgram" is also found as "subprogram". Both sides are
// lowered through unsigned char, which tolower requires for characters outside ASCII.
bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    const size_t length = std::char_traits<char>::length(b);
    if (a.size() != length)
        return false;
    for (size_t k = 0; k < length; ++k)
        if (std::tolower(static_cast<unsigned char>(a[k])) != std::tolower(static_cast<unsigned char>(b[k])))
            return false;
    return true;
}

struct SubProgramEntry
{
    std::string kind;                    // "gles ", "gles3 ", "metal ", ...
    std::vector<std::string> keywords;
    // The entry's first non-empty string outside its Keywords group, without the quotes.
    std::string text;
};

struct ProgramBlock
{
    std::string kind;          // "vp" or "fp"
    // begin and close are token indices and mean something only to the ShaderStructure that
    // produced the block.
    size_t begin = 0;          // token index of the word Program
    size_t close = 0;          // token index of the block's closing brace
    std::vector<SubProgramEntry> entries;
};

// Finds the Program blocks and turns token indices into text offsets. It keeps a reference to the
// text, which therefore has to stay alive and unchanged; AddMetalPrograms makes its insertions in
// a copy.
class ShaderStructure
{
public:
    explicit ShaderStructure(const std::string& text) : m_Text(text), m_Tokens(ScanShader(text)) {}

    std::vector<ProgramBlock> Programs() const
    {
        std::vector<ProgramBlock> blocks;
        for (size_t i = 0; i + 2 < m_Tokens.size(); ++i)
        {
            // A block is the word Program, a string and an opening brace in a row; the word
            // elsewhere is passed over.
            if (!IsWord(i, "Program") || m_Tokens[i + 1].kind != ShaderToken::kString || m_Tokens[i + 2].kind != ShaderToken::kOpen)
                continue;
            ProgramBlock block;
            block.kind = StringAt(i + 1);
            block.begin = i;
            block.close = Close(i + 2);
            for (size_t k = i + 3; k < block.close; ++k)
            {
                if (!IsWord(k, "SubProgram") || k + 2 >= block.close || m_Tokens[k + 1].kind != ShaderToken::kString ||
                    m_Tokens[k + 2].kind != ShaderToken::kOpen)
                    continue;
                SubProgramEntry entry;
                entry.kind = StringAt(k + 1);
                const size_t entryClose = Close(k + 2);
                for (size_t m = k + 3; m < entryClose; ++m)
                {
                    if (IsWord(m, "Keywords") && m + 1 < entryClose && m_Tokens[m + 1].kind == ShaderToken::kOpen)
                    {
                        const size_t keywordsClose = Close(m + 1);
                        for (size_t w = m + 2; w < keywordsClose; ++w)
                            if (m_Tokens[w].kind == ShaderToken::kString)
                                entry.keywords.push_back(StringAt(w));
                        // Jumps past the group so that its strings are not mistaken for the
                        // program text; the group may stand before or after that text.
                        m = keywordsClose;
                        continue;
                    }
                    if (m_Tokens[m].kind == ShaderToken::kString && entry.text.empty())
                        entry.text = StringAt(m);
                }
                block.entries.push_back(entry);
                // Continues after the entry's closing brace, as i = block.close does for whole
                // blocks.
                k = entryClose;
            }
            blocks.push_back(block);
            i = block.close;
        }
        return blocks;
    }

    // For a closing brace this is the place just before it, where new entries still fall inside
    // the block; TextEnd is the place just after it.
    size_t TextOffset(size_t token) const { return m_Tokens[token].begin; }
    size_t TextEnd(size_t token) const { return m_Tokens[token].end; }
    size_t TokenCount() const { return m_Tokens.size(); }

private:
    bool IsWord(size_t i, const char* word) const
    {
        return m_Tokens[i].kind == ShaderToken::kWord &&
               EqualsIgnoringCase(m_Text.substr(m_Tokens[i].begin, m_Tokens[i].end - m_Tokens[i].begin), word);
    }
    // Cuts off both quotes. To be called for string tokens only, which hold at least those two
    // characters.
    std::string StringAt(size_t i) const { return m_Text.substr(m_Tokens[i].begin + 1, m_Tokens[i].end - m_Tokens[i].begin - 2); }
    size_t Close(size_t open) const
    {
        int depth = 0;
        for (size_t k = open; k < m_Tokens.size(); ++k)
        {
            if (m_Tokens[k].kind == ShaderToken::kOpen)
                ++depth;
            else if (m_Tokens[k].kind == ShaderToken::kClose && --depth == 0)
                return k;
        }
        Refuse("unbalanced braces in the shader text");
    }

    const std::string& m_Text;
    std::vector<ShaderToken> m_Tokens;
};

// Gives `Keywords { "A" "B" } ` with a trailing space, ready to stand before the program text.
// Without keywords the group is left out altogether.
std::string KeywordsText(const std::vector<std::string>& keywords)
{
    if (keywords.empty())
        return "";
    std::string text = "Keywords {";
    for (const std::string& keyword : keywords)
        text += " \"" + keyword + "\"";
    return text + " } ";
}

bool IsMetalKind(const std::string& kind)
{
    // A search instead of a comparison, since kinds carry a trailing space, as in "metal ".
    return kind.find("metal") != std::string::npos;
}
} // namespace

MetalStageTexts TranslateGlslToMetal(const std::string& glsl)
{
    MetalStageTexts result;
    try
    {
        // Both stages come from the same text; the macro defined for each run decides which lines
        // remain.
        result.vertex = TranslateVertex(ParseStage(Preprocess(glsl, "VERTEX"), true));
        result.fragment = TranslateFragment(ParseStage(Preprocess(glsl, "FRAGMENT"), false));
        result.ok = true;
    }
    catch (const TranslationError& error)
    {
        // Discards a vertex text that was already finished when the fragment stage was refused, so
        // a failed result holds nothing but the error.
        result = MetalStageTexts();
        result.error = error.message;
    }
    return result;
}

// Returns the shader text with Metal programs added, or unchanged if its structure cannot be read.
// `errors` may be null; otherwise it receives one message per failure. A keyword set that cannot
// be translated is left out without stopping the others.
std::string AddMetalPrograms(const std::string& shaderText, std::vector<std::string>* errors)
{
    std::vector<ProgramBlock> blocks;
    // A pointer because the object has to be constructed inside the try block, where its
    // constructor may refuse, and is still needed for offsets after it.
    std::unique_ptr<ShaderStructure> structure;
    try
    {
        structure = std::make_unique<ShaderStructure>(shaderText);
        blocks = structure->Programs();
    }
    catch (const TranslationError& error)
    {
        if (errors != nullptr)
            errors->push_back(error.message);
        return shaderText;
    }
    // Collected first and applied at the end, since the offsets refer to the unchanged text.
    std::vector<std::pair<size_t, std::string>> insertions;   // (text offset, text)
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        const ProgramBlock& vertexBlock = blocks[b];
        if (vertexBlock.kind != "vp")
            continue;
        // A program that already has a Metal entry in either stage is left alone, so running over
        // the function's own output adds nothing to it a second time.
        if (std::any_of(vertexBlock.entries.begin(), vertexBlock.entries.end(),
                        [](const SubProgramEntry& entry) { return IsMetalKind(entry.kind); }))
            continue;
        const ProgramBlock* fragmentBlock = nullptr;
        // The fragment block counts as this one's partner only if its Program word is the very
        // next token after the vertex block's closing brace.
        if (b + 1 < blocks.size() && blocks[b + 1].kind == "fp" && blocks[b + 1].begin == vertexBlock.close + 1)
            fragmentBlock = &blocks[b + 1];
        if (fragmentBlock != nullptr &&
            std::any_of(fragmentBlock->entries.begin(), fragmentBlock->entries.end(),
                        [](const SubProgramEntry& entry) { return IsMetalKind(entry.kind); }))
            continue;

        // Per keyword set, in order of first appearance: the OpenGL ES 3.0 text, else the 2.0 text.
        std::vector<std::vector<std::string>> keywordSets;
        // For each keyword list, the chosen entry and the GLES headers seen for it. Lists are
        // compared in order, so A B and B A are two sets. The pointers stay valid because blocks
        // is not changed any more.
        std::map<std::vector<std::string>, std::pair<const SubProgramEntry*, std::set<std::string>>> sources;
        for (const SubProgramEntry& entry : vertexBlock.entries)
        {
            // Tested first, because "!!GLES3" also begins with "!!GLES".
            const bool es3 = entry.text.rfind("!!GLES3", 0) == 0;
            const bool es2 = !es3 && entry.text.rfind("!!GLES", 0) == 0;
            if (!es3 && !es2)
                continue;
            // try_emplace leaves an existing set alone. A later ES 3.0 entry then replaces an ES
            // 2.0 one, but not an earlier ES 3.0 one.
            auto [found, added] = sources.try_emplace(entry.keywords, &entry, std::set<std::string>{});
            if (added)
                keywordSets.push_back(entry.keywords);
            else if (es3 && found->second.first->text.rfind("!!GLES3", 0) != 0)
                found->second.first = &entry;
            found->second.second.insert(es3 ? "!!GLES3" : "!!GLES");
        }
        std::string vertexEntries;
        std::string fragmentEntries;
        for (const std::vector<std::string>& keywords : keywordSets)
        {
            const auto& [entry, kinds] = sources.at(keywords);
            const bool es3 = entry->text.rfind("!!GLES3", 0) == 0;
            // Cuts off the header, 7 characters for "!!GLES3" and 6 for "!!GLES", since '!!' is
            // not GLSL.
            const MetalStageTexts texts = TranslateGlslToMetal(entry->text.substr(es3 ? 7 : 6));
            if (!texts.ok)
            {
                if (errors != nullptr)
                    errors->push_back(texts.error);
                continue;
            }
            const std::string keywordText = KeywordsText(keywords);
            vertexEntries += "SubProgram \"metal \" { " + keywordText + texts.vertex + "}\n";
            if (fragmentBlock == nullptr)
            {
                // The OpenGL ES devices draw both stages from the vertex program's text; their fragment
                // programs are empty placeholders.
                for (const std::string& kind : kinds)
                    fragmentEntries += std::string("SubProgram \"") + (kind == "!!GLES3" ? "gles3 " : "gles ") + "\" { " +
                                       keywordText + "\"" + kind + "\" }\n";
            }
            fragmentEntries += "SubProgram \"metal \" { " + keywordText + texts.fragment + "}\n";
        }
        // Without a single translated set the program stays as it was, and no fragment block is
        // made for it.
        if (vertexEntries.empty())
            continue;
        // The closing brace's own offset, so the entries are added after the existing ones inside
        // the block.
        insertions.emplace_back(structure->TextOffset(vertexBlock.close), vertexEntries);
        if (fragmentBlock != nullptr)
            insertions.emplace_back(structure->TextOffset(fragmentBlock->close), fragmentEntries);
        else
            insertions.emplace_back(structure->TextEnd(vertexBlock.close), "\nProgram \"fp\" {\n" + fragmentEntries + "}");
    }
    std::string text = shaderText;
    // Applied from the back of the text to the front: an insertion at 900 leaves offset 400 valid,
    // while the reverse order would shift everything behind it.
    std::stable_sort(insertions.begin(), insertions.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [offset, insertion] : insertions)
        text.insert(offset, insertion);
    return text;
}
} // namespace databuilder
