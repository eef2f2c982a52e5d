/* The Prismel grammar. It has no error recovery: the first syntax error ends the parse. Render state
 * is inherited through the parser's state stack: a Category, a SubShader and a Pass push a copy of the
 * enclosing state at their "{", their commands change the copy, and a Pass takes a snapshot of it.
 * Fog, Material and Stencil blocks are read into a further copy whose block fields are copied back. */

%define api.prefix {prismel_}
%define parse.error simple

%code requires {
#include "Runtime/Shaders/Prismel/PrismelParseTree.h"

#include <string>
#include <vector>

namespace Prismel
{
// A property's name, description and attributes, read before its type.
struct PropertyHead
{
    std::string name;
    std::string description;
    std::vector<std::string> attributes;
};
}  // namespace Prismel
}

%code {
#include "Runtime/Core/Memory/MemoryFunctions.h"
#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Prismel/PrismelParse.h"
#include "Runtime/Shaders/Prismel/PrismelParseContext.h"
#include "Runtime/Shaders/Prismel/PrismelScanner.h"
#include "Runtime/Shaders/Prismel/ShaderErrors.h"

#include <climits>
#include <cstring>
#include <memory>

// The stacks start in the parser's frame with 200 entries and move to the heap for deeper texts, up
// to 10,000 entries ("memory exhausted" beyond).
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YYMALLOC AllocateParserStack
#define YYFREE FreeParserStack

using namespace Prismel;

namespace
{
// A failed allocation ends the parse with "memory exhausted".
void* AllocateParserStack(size_t size)
{
    return AllocateWithLabel(size, 16, kMemShader, kAllocateMayFail, "", 0);
}

void FreeParserStack(void* stack)
{
    FreeWithLabel(stack, kMemShader);
}

// Takes a token text out of the temporary strings.
std::string TakeText(char* text)
{
    std::string result(text);
    FreeTokenText(text);
    return result;
}

std::string TakeUpperText(char* text)
{
    std::string result = TakeText(text);
    for (char& c : result)
    {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

int32_t TakePropertyID(char* text)
{
    const int32_t id = FastPropertyName(text).GetId();
    FreeTokenText(text);
    return id;
}

// The integer part of a number; numbers beyond the int range are held at its ends.
int32_t NumberToInt(float number)
{
    if (!(number > static_cast<float>(INT_MIN)))
        return number < 0.0f ? INT_MIN : 0;
    if (number >= static_cast<float>(INT_MAX))
        return INT_MAX;
    return static_cast<int32_t>(number);
}

void InsertMissingTags(TagMap& destination, TagMap* source)
{
    destination.insert(source->begin(), source->end());
    delete source;
}

int ProgramKind(const char* type)
{
    static const char* const kTypes[kProgramKindCount] = {nullptr, "vp", "fp", "gp", "hp", "dp"};
    for (int kind = 1; kind < kProgramKindCount; ++kind)
    {
        if (std::strcmp(type, kTypes[kind]) == 0)
            return kind;
    }
    return 0;
}

void StoreProgram(char* typeText, SubProgramList* programs)
{
    std::unique_ptr<SubProgramList> list(programs);
    const std::string type = TakeText(typeText);
    const int kind = ProgramKind(type.c_str());
    if (kind == 0)
    {
        AddParseMessage("Shader program had errors", false);
        return;
    }
    if (gParse.programs[kind] != nullptr)
    {
        AddParseMessage(FormatToString("Shader program of type '%s' already exists", type.c_str()), false);
        delete gParse.programs[kind];
    }
    gParse.programs[kind] = list.release();
}

// The parent of the current state, which a Fog, Material or Stencil block writes back into.
ParserState& EnclosingState()
{
    return *gParse.states[gParse.states.size() - 2];
}

void AddValueParam(ParserSubProgram* program, ParserParamType type, float index, char* name, float components)
{
    if (program != nullptr)
        program->AddValueParam(type, NumberToInt(index), NumberToInt(components), name);
    FreeTokenText(name);
}

void AddMatrixParam(ParserSubProgram* program, ParserParamType type, float index, char* name, float rows)
{
    if (program != nullptr)
        program->AddMatrixParam(type, NumberToInt(index), name, NumberToInt(rows));
    FreeTokenText(name);
}

void AddTextureParam(ParserSubProgram* program, int32_t index, char* name, int32_t dimension, int32_t sampler)
{
    if (program != nullptr)
        program->AddTextureParam(index, name, dimension, sampler);
    FreeTokenText(name);
}

uint32_t Combiner(uint32_t a, uint32_t operation, uint32_t b, uint32_t scale)
{
    return (scale << 24) | (a << 16) | (operation << 8) | b;
}
}  // namespace
}

%union {
    int32_t integer;
    float number;
    uint32_t combiner;
    bool flag;
    char* text;
    Prismel::FloatVal value;
    Prismel::VectorVal vector;
    Prismel::ParserPropertyList* properties;
    Prismel::PropertyHead* propertyHead;
    std::vector<std::string>* texts;
    Prismel::ParserTexEnv* texture;
    Prismel::TagMap* tags;
    Prismel::ParserChannels* channels;
    Prismel::ParserSubShader* subShader;
    Prismel::ParserPassList* passes;
    Prismel::ParserBasePass* pass;
    Prismel::ParserGrabPass* grabPass;
    Prismel::TextureStageList* stages;
    Prismel::TextureStage* stage;
    Prismel::SubProgramList* subPrograms;
    Prismel::ParserSubProgram* subProgram;
}

%token <text> IDENTIFIER STRING PROPERTY_REF
%token <number> NUMBER
%token <integer> CMP_FUNC BLEND_FACTOR BLEND_OP_VALUE STENCIL_OP_VALUE CULL_FACE FOG_MODE COLOR_MASK_VALUE
%token <integer> COLOR_MATERIAL_MODE COMBINER_SOURCE TEXTURE_DIMENSION TEXGEN_MODE BIND_CHANNEL
%token PROPERTIES RANGE BINDCHANNELS TAGS LOD SHADER SUBSHADER CATEGORY FALLBACK DEPENDENCY CUSTOMEDITOR
%token SEPARATESPECULAR OFFSET NAME ZWRITE ALPHATOMASK CULL MATERIAL AMBIENT DIFFUSE SPECULAR EMISSION
%token SHININESS LIGHTING GPUPROGRAMID BIND ON OFF ZTEST ALPHATEST FOG STENCIL COLORMASK COLORMATERIAL
%token BLEND BLENDOP PASS GRABPASS USEPASS PROGRAM SUBPROGRAM COLOR
%token SETTEXTURE FLOAT VECTOR MATRIX MATRIXHALF KEYWORDS CONSTBUFFER BINDCB SETBUFFER
%token VECTORINT SCALARINT VECTORBOOL SCALARBOOL VECTORHALF SCALARHALF VECTORSHORT SCALARSHORT
%token CONSTANTCOLOR COMBINE ONE QUAD DOUBLE LERP DOT3 DOT3RGBA LIGHTMAPMODE TEXGEN
%token MODE DENSITY
%token REF READMASK WRITEMASK COMP COMPFRONT COMPBACK STENCIL_PASS FAIL ZFAIL
%token PASSFRONT FAILFRONT ZFAILFRONT PASSBACK FAILBACK ZFAILBACK

%type <properties> properties property_list
%type <propertyHead> property_head
%type <texts> property_attributes keyword_list
%type <texture> texture_defaults
%type <tags> tag_list
%type <channels> bind_list
%type <subShader> subshader
%type <passes> pass_list
%type <pass> pass
%type <grabPass> grabpass_body
%type <stages> texture_stage_list
%type <stage> texture_stage texture_stage_commands
%type <subPrograms> subprogram_list
%type <subProgram> subprogram_body
%type <value> float_value blend_factor_value blend_op_value color_mask_value compare_value stencil_op_value
%type <value> cull_value switch_value
%type <vector> color_value vector_literal
%type <flag> on_off
%type <combiner> combine_expression
%type <integer> combiner_operand combiner_scale

/* What a failed parse leaves on the stacks is freed here. */
%destructor { Prismel::FreeTokenText($$); } <text>
%destructor { delete $$; } <properties> <propertyHead> <texts> <texture> <tags> <channels> <subShader>
%destructor { delete $$; } <passes> <pass> <grabPass> <stages> <stage> <subPrograms> <subProgram>

%%

shader:
    SHADER STRING
        {
            gParse.output->name = TakeText($2);
            $2 = nullptr;  // taken: a later failure must not free it again
            gCurrentShaderName = gParse.output->name;
        }
    '{' properties
        {
            if ($5 != nullptr)
            {
                gParse.output->properties = std::move(*$5);
                delete $5;
                $5 = nullptr;  // taken: a later failure must not free it again
            }
        }
    shader_body '}'
    ;

shader_body:
    %empty
  | shader_body category
  | shader_body subshader { gParse.output->subShaders.emplace_back($2); }
  | shader_body fallback_or_dependency
  | shader_body custom_editor
  ;

category:
    CATEGORY '{' { PushParserState(); } state_commands shader_body '}' { PopParserState(); }
    ;

subshader:
    SUBSHADER '{' { PushParserState(); } pass_list '}'
        {
            $$ = new ParserSubShader();
            $$->tags = CurrentState().tags;
            $$->lod = CurrentState().lod;
            $$->passes = std::move(*$4);
            delete $4;
            PopParserState();
        }
    ;

fallback_or_dependency:
    FALLBACK STRING { gParse.output->fallback = TakeText($2); }
  | FALLBACK STRING ',' NUMBER { gParse.output->fallback = TakeText($2); }
  | FALLBACK OFF { gParse.output->fallbackOff = true; }
  | DEPENDENCY STRING '=' STRING
        {
            std::string name = TakeText($2);
            gParse.output->dependencies.emplace_back(std::move(name), TakeText($4));
        }
  ;

custom_editor:
    CUSTOMEDITOR STRING { gParse.output->customEditor = TakeText($2); }
    ;

pass_list:
    state_commands pass { $$ = new ParserPassList(); $$->emplace_back($2); }
  | pass_list state_commands pass { $$ = $1; $$->emplace_back($3); }
  ;

pass:
    PASS '{' { PushParserState(); ClearProgramSlots(); } state_commands texture_stage_list '}'
        {
            ParserPass* pass = new ParserPass(CurrentState());
            for (int kind = 0; kind < kProgramKindCount; ++kind)
            {
                pass->programs[kind].reset(gParse.programs[kind]);
                gParse.programs[kind] = nullptr;
            }
            pass->stages = std::move(*$5);
            delete $5;
            PopParserState();
            $$ = pass;
        }
  | GRABPASS '{' grabpass_body '}' { $$ = $3; }
  | USEPASS STRING { $$ = new ParserUsePass(TakeText($2)); }
  ;

grabpass_body:
    %empty { $$ = new ParserGrabPass(); }
  | grabpass_body TAGS '{' tag_list '}' { $$ = $1; InsertMissingTags($$->tags, $4); }
  | grabpass_body NAME STRING { $$ = $1; $$->name = TakeUpperText($3); }
  | grabpass_body STRING { $$ = $1; $$->textureName = TakeText($2); }
  ;

properties:
    %empty { $$ = nullptr; }
  | PROPERTIES '{' property_list '}' { $$ = $3; }
  ;

property_list:
    %empty { $$ = new ParserPropertyList(); }
  | property_list property_head COLOR ')' '=' vector_literal
        {
            $$ = $1;
            AddColorProperty(*$$, std::move($2->name), std::move($2->description), $2->attributes, $6);
            delete $2;
        }
  | property_list property_head FLOAT ')' '=' vector_literal
        {
            $$ = $1;
            AddVectorProperty(*$$, std::move($2->name), std::move($2->description), $2->attributes, $6);
            delete $2;
        }
  | property_list property_head VECTOR ')' '=' vector_literal
        {
            $$ = $1;
            AddVectorProperty(*$$, std::move($2->name), std::move($2->description), $2->attributes, $6);
            delete $2;
        }
  | property_list property_head FLOAT ')' '=' NUMBER
        {
            $$ = $1;
            AddFloatProperty(*$$, std::move($2->name), std::move($2->description), $2->attributes, $6);
            delete $2;
        }
  | property_list property_head RANGE '(' NUMBER ',' NUMBER ')' ')' '=' NUMBER
        {
            $$ = $1;
            AddRangeProperty(*$$, std::move($2->name), std::move($2->description), $2->attributes, $11, $5, $7);
            delete $2;
        }
  | property_list property_head TEXTURE_DIMENSION ')' '=' STRING
        {
            $$ = $1;
            ParserTexEnv texture;
            texture.defaultTextureName = TakeText($6);
            texture.dimension = $3;
            AddTextureProperty(*$$, std::move($2->name), std::move($2->description), $2->attributes, texture);
            delete $2;
        }
  | property_list property_head TEXTURE_DIMENSION ')' '=' STRING '{' texture_defaults '}'
        {
            $$ = $1;
            $8->defaultTextureName = TakeText($6);
            $8->dimension = $3;
            AddTextureProperty(*$$, std::move($2->name), std::move($2->description), $2->attributes, *$8);
            delete $8;
            delete $2;
        }
  ;

property_head:
    property_attributes IDENTIFIER '(' STRING ','
        {
            $$ = new PropertyHead();
            $$->name = TakeText($2);
            $$->description = TakeText($4);
            $$->attributes = std::move(*$1);
            delete $1;
        }
    ;

property_attributes:
    %empty { $$ = new std::vector<std::string>(); }
  | property_attributes PROPERTY_REF { $$ = $1; $$->push_back(TakeText($2)); }
  ;

texture_defaults:
    %empty { $$ = new ParserTexEnv(); }
  | texture_defaults TEXTURE_DIMENSION { $$ = $1; $$->dimension = $2; }
  | texture_defaults TEXGEN TEXGEN_MODE { $$ = $1; $$->texGenMode = $3; }
  | texture_defaults MATRIX PROPERTY_REF { $$ = $1; $$->texGenMatrixName = TakeText($3); }
  | texture_defaults LIGHTMAPMODE { $$ = $1; }
  ;

tag_list:
    %empty { $$ = new TagMap(); }
  | tag_list IDENTIFIER '=' IDENTIFIER
        {
            $$ = $1;
            (*$$)[GetShaderTagID($2)] = GetShaderTagID($4);
            FreeTokenText($4);
            FreeTokenText($2);
        }
  | tag_list STRING '=' STRING
        {
            $$ = $1;
            (*$$)[GetShaderTagID($2)] = GetShaderTagID($4);
            FreeTokenText($4);
            FreeTokenText($2);
        }
  ;

bind_list:
    BIND STRING ',' BIND_CHANNEL
        {
            $$ = new ParserChannels();
            $$->Clear();
            $$->Bind(GetVertexComponentFromName($2), $4, true, gParse.errors);
            FreeTokenText($2);
        }
  | bind_list BIND STRING ',' BIND_CHANNEL
        {
            $$ = $1;
            $$->Bind(GetVertexComponentFromName($3), $5, true, gParse.errors);
            FreeTokenText($3);
        }
  ;

state_commands:
    %empty
  | state_commands state_command
  ;

state_command:
    LOD NUMBER { CurrentState().lod = NumberToInt($2); }
  | NAME STRING { CurrentState().name = TakeUpperText($2); }
  | TAGS '{' tag_list '}' { InsertMissingTags(CurrentState().tags, $3); }
  | BINDCHANNELS '{' bind_list '}'
        {
            ParserChannels::Merge(CurrentState().values.channels, *$3);
            delete $3;
        }
  | MATERIAL '{' material_commands '}'
        {
            const ParserRenderState& block = CurrentState().values;
            ParserRenderState& state = EnclosingState().values;
            state.ambient = block.ambient;
            state.diffuse = block.diffuse;
            state.specular = block.specular;
            state.emission = block.emission;
            state.shininess = block.shininess;
            PopParserState();
        }
  | FOG '{' fog_commands '}'
        {
            const ParserRenderState& block = CurrentState().values;
            ParserRenderState& state = EnclosingState().values;
            state.fogStart = block.fogStart;
            state.fogEnd = block.fogEnd;
            state.fogDensity = block.fogDensity;
            state.fogColor = block.fogColor;
            state.fogMode = block.fogMode;
            PopParserState();
        }
  | STENCIL '{' stencil_commands '}'
        {
            const ParserRenderState& block = CurrentState().values;
            ParserRenderState& state = EnclosingState().values;
            state.stencil = block.stencil;
            state.stencilFront = block.stencilFront;
            state.stencilBack = block.stencilBack;
            state.stencilReadMask = block.stencilReadMask;
            state.stencilWriteMask = block.stencilWriteMask;
            state.stencilReference = block.stencilReference;
            PopParserState();
        }
  | COLOR color_value { CurrentState().values.color = $2; }
  | LIGHTING on_off { CurrentState().values.lighting = $2; }
  | SEPARATESPECULAR on_off { CurrentState().values.separateSpecular = $2; }
  | ALPHATOMASK switch_value { CurrentState().values.alphaToMask = $2; }
  | ZWRITE switch_value { CurrentState().values.depthWrite = $2; }
  | ZTEST compare_value { CurrentState().values.depthTest = $2; }
  | ZTEST ON { CurrentState().values.depthTest = FloatVal::Literal(4.0f); }
  | ZTEST OFF { CurrentState().values.depthTest = FloatVal::Literal(0.0f); }
  | ALPHATEST compare_value float_value
        {
            CurrentState().values.alphaTest = $2;
            CurrentState().values.alphaTestReference = $3;
        }
  | ALPHATEST ON float_value
        {
            CurrentState().values.alphaTest = FloatVal::Literal(4.0f);
            CurrentState().values.alphaTestReference = $3;
        }
  | ALPHATEST OFF { CurrentState().values.alphaTest = FloatVal::Literal(0.0f); }
  | CULL cull_value { CurrentState().values.cull = $2; }
  | CULL OFF { CurrentState().values.cull = FloatVal::Literal(0.0f); }
  | BLEND blend_factor_value blend_factor_value ',' blend_factor_value blend_factor_value
        {
            ParserRenderState& state = CurrentState().values;
            state.sourceBlend = $2;
            state.destinationBlend = $3;
            state.sourceBlendAlpha = $5;
            state.destinationBlendAlpha = $6;
        }
  | BLEND blend_factor_value blend_factor_value
        {
            ParserRenderState& state = CurrentState().values;
            state.sourceBlend = state.sourceBlendAlpha = $2;
            state.destinationBlend = state.destinationBlendAlpha = $3;
        }
  | BLEND OFF
        {
            ParserRenderState& state = CurrentState().values;
            state.sourceBlend = state.sourceBlendAlpha = FloatVal::Literal(1.0f);
            state.destinationBlend = state.destinationBlendAlpha = FloatVal::Literal(0.0f);
        }
  | BLENDOP blend_op_value ',' blend_op_value
        {
            CurrentState().values.blendOp = $2;
            CurrentState().values.blendOpAlpha = $4;
        }
  | BLENDOP blend_op_value { CurrentState().values.blendOp = CurrentState().values.blendOpAlpha = $2; }
  | OFFSET float_value ',' float_value
        {
            CurrentState().values.offsetFactor = $2;
            CurrentState().values.offsetUnits = $4;
        }
  | COLORMASK color_mask_value { CurrentState().values.colorMask = $2; }
  | COLORMATERIAL COLOR_MATERIAL_MODE { CurrentState().values.colorMaterial = $2; }
  | GPUPROGRAMID NUMBER { CurrentState().values.gpuProgramID = NumberToInt($2); }
  | PROGRAM STRING '{' subprogram_list '}' { StoreProgram($2, $4); }
  ;

material_commands:
    %empty { PushParserState(); }
  | material_commands AMBIENT color_value { CurrentState().values.ambient = $3; }
  | material_commands DIFFUSE color_value { CurrentState().values.diffuse = $3; }
  | material_commands SPECULAR color_value { CurrentState().values.specular = $3; }
  | material_commands EMISSION color_value { CurrentState().values.emission = $3; }
  | material_commands SHININESS float_value { CurrentState().values.shininess = $3; }
  ;

fog_commands:
    %empty { PushParserState(); }
  | fog_commands COLOR color_value { CurrentState().values.fogColor = $3; }
  | fog_commands MODE FOG_MODE { CurrentState().values.fogMode = $3; }
  | fog_commands DENSITY float_value { CurrentState().values.fogDensity = $3; }
  | fog_commands RANGE float_value ',' float_value
        {
            CurrentState().values.fogStart = $3;
            CurrentState().values.fogEnd = $5;
        }
  ;

stencil_commands:
    %empty { PushParserState(); }
  | stencil_commands REF float_value { CurrentState().values.stencilReference = $3; }
  | stencil_commands READMASK float_value { CurrentState().values.stencilReadMask = $3; }
  | stencil_commands WRITEMASK float_value { CurrentState().values.stencilWriteMask = $3; }
  | stencil_commands COMP compare_value { CurrentState().values.stencil.compare = $3; }
  | stencil_commands COMPFRONT compare_value { CurrentState().values.stencilFront.compare = $3; }
  | stencil_commands COMPBACK compare_value { CurrentState().values.stencilBack.compare = $3; }
  | stencil_commands STENCIL_PASS stencil_op_value { CurrentState().values.stencil.pass = $3; }
  | stencil_commands FAIL stencil_op_value { CurrentState().values.stencil.fail = $3; }
  | stencil_commands ZFAIL stencil_op_value { CurrentState().values.stencil.zFail = $3; }
  | stencil_commands PASSFRONT stencil_op_value { CurrentState().values.stencilFront.pass = $3; }
  | stencil_commands FAILFRONT stencil_op_value { CurrentState().values.stencilFront.fail = $3; }
  | stencil_commands ZFAILFRONT stencil_op_value { CurrentState().values.stencilFront.zFail = $3; }
  | stencil_commands PASSBACK stencil_op_value { CurrentState().values.stencilBack.pass = $3; }
  | stencil_commands FAILBACK stencil_op_value { CurrentState().values.stencilBack.fail = $3; }
  | stencil_commands ZFAILBACK stencil_op_value { CurrentState().values.stencilBack.zFail = $3; }
  ;

texture_stage_list:
    %empty { $$ = new TextureStageList(); }
  | texture_stage_list texture_stage { $$ = $1; $$->push_back(*$2); delete $2; }
  ;

texture_stage:
    SETTEXTURE PROPERTY_REF
        {
            $$ = new TextureStage();
            $$->textureProperty = TakePropertyID($2);
        }
  | SETTEXTURE PROPERTY_REF '{' texture_stage_commands '}'
        {
            $$ = $4;
            $$->textureProperty = TakePropertyID($2);
        }
  ;

texture_stage_commands:
    %empty { $$ = new TextureStage(); }
  | texture_stage_commands CONSTANTCOLOR color_value
        {
            $$ = $1;
            $$->constantColor = $3;
            $$->hasConstantColor = true;
        }
  | texture_stage_commands COMBINE combine_expression
        {
            $$ = $1;
            $$->colorCombiner = $$->alphaCombiner = $3;
        }
  | texture_stage_commands COMBINE combine_expression ',' combine_expression
        {
            $$ = $1;
            $$->colorCombiner = $3;
            $$->alphaCombiner = CombinerOnAlpha($5);
        }
  | texture_stage_commands MATRIX PROPERTY_REF { $$ = $1; $$->matrixProperty = TakePropertyID($3); }
  ;

combine_expression:
    combiner_operand combiner_scale { $$ = Combiner($1, 0, 0, $2); }
  | combiner_operand '*' combiner_operand combiner_scale { $$ = Combiner($1, 1, $3, $4); }
  | combiner_operand '+' combiner_operand combiner_scale { $$ = Combiner($1, 2, $3, $4); }
  | combiner_operand '+' '-' combiner_operand combiner_scale { $$ = Combiner($1, 3, $4, $5); }
  | combiner_operand '-' combiner_operand combiner_scale { $$ = Combiner($1, 4, $3, $4); }
  | combiner_operand DOT3 combiner_operand combiner_scale { $$ = Combiner($1, 6, $3, $4); }
  | combiner_operand DOT3RGBA combiner_operand combiner_scale { $$ = Combiner($1, 7, $3, $4); }
  | combiner_operand LERP '(' COMBINER_SOURCE ')' combiner_operand combiner_scale
        {
            $$ = Combiner($1, 128 + $4, $6, $7);
        }
  | combiner_operand '*' combiner_operand '+' combiner_operand combiner_scale
        {
            $$ = Combiner($1, 0xA0 | $3, $5, $6);
        }
  | combiner_operand '*' combiner_operand '+' '-' combiner_operand combiner_scale
        {
            $$ = Combiner($1, 0xC0 | $3, $6, $7);
        }
  | combiner_operand '*' combiner_operand '-' combiner_operand combiner_scale
        {
            $$ = Combiner($1, 0xE0 | $3, $5, $6);
        }
  ;

combiner_operand:
    COMBINER_SOURCE { $$ = $1; }
  | ONE '-' COMBINER_SOURCE { $$ = $3 + kCombinerOneMinusOperand; }
  ;

combiner_scale:
    %empty { $$ = 1; }
  | DOUBLE { $$ = 2; }
  | QUAD { $$ = 4; }
  ;

subprogram_list:
    %empty { $$ = new SubProgramList(); }
  | subprogram_list SUBPROGRAM STRING '{'
        {
            gParse.skipSubProgram = IsOtherPlatformProgram(gParse.rendererKind, $3);
        }
    subprogram_body '}'
        {
            $$ = $1;
            if ($6 != nullptr)
                $$->emplace_back($6);
            gParse.skipSubProgram = false;
            FreeTokenText($3);
        }
  | subprogram_list SUBPROGRAM '{' subprogram_body '}'
        {
            $$ = $1;
            if ($4 != nullptr)
                $$->emplace_back($4);
        }
  ;

subprogram_body:
    %empty { $$ = gParse.skipSubProgram ? nullptr : new ParserSubProgram(); }
  | subprogram_body STRING
        {
            $$ = $1;
            if ($$ != nullptr)
                $$->text = $2;
            FreeTokenText($2);
        }
  | subprogram_body BIND STRING BIND_CHANNEL
        {
            $$ = $1;
            if ($$ != nullptr)
                $$->channels.Bind(GetVertexComponentFromName($3), $4, false, gParse.errors);
            FreeTokenText($3);
        }
  | subprogram_body FLOAT NUMBER PROPERTY_REF { $$ = $1; AddValueParam($$, kParserParamFloat, $3, $4, 1); }
  | subprogram_body VECTOR NUMBER PROPERTY_REF { $$ = $1; AddValueParam($$, kParserParamFloat, $3, $4, 4); }
  | subprogram_body VECTOR NUMBER PROPERTY_REF NUMBER { $$ = $1; AddValueParam($$, kParserParamFloat, $3, $4, $5); }
  | subprogram_body SCALARINT NUMBER PROPERTY_REF { $$ = $1; AddValueParam($$, kParserParamInt, $3, $4, 1); }
  | subprogram_body VECTORINT NUMBER PROPERTY_REF NUMBER { $$ = $1; AddValueParam($$, kParserParamInt, $3, $4, $5); }
  | subprogram_body SCALARBOOL NUMBER PROPERTY_REF { $$ = $1; AddValueParam($$, kParserParamBool, $3, $4, 1); }
  | subprogram_body VECTORBOOL NUMBER PROPERTY_REF NUMBER { $$ = $1; AddValueParam($$, kParserParamBool, $3, $4, $5); }
  | subprogram_body SCALARHALF NUMBER PROPERTY_REF { $$ = $1; AddValueParam($$, kParserParamHalf, $3, $4, 1); }
  | subprogram_body VECTORHALF NUMBER PROPERTY_REF NUMBER { $$ = $1; AddValueParam($$, kParserParamHalf, $3, $4, $5); }
  | subprogram_body SCALARSHORT NUMBER PROPERTY_REF { $$ = $1; AddValueParam($$, kParserParamShort, $3, $4, 1); }
  | subprogram_body VECTORSHORT NUMBER PROPERTY_REF NUMBER { $$ = $1; AddValueParam($$, kParserParamShort, $3, $4, $5); }
  | subprogram_body MATRIX NUMBER PROPERTY_REF { $$ = $1; AddMatrixParam($$, kParserParamFloat, $3, $4, 4); }
  | subprogram_body MATRIX NUMBER PROPERTY_REF NUMBER { $$ = $1; AddMatrixParam($$, kParserParamFloat, $3, $4, $5); }
  | subprogram_body MATRIXHALF NUMBER PROPERTY_REF { $$ = $1; AddMatrixParam($$, kParserParamHalf, $3, $4, 4); }
  | subprogram_body MATRIXHALF NUMBER PROPERTY_REF NUMBER { $$ = $1; AddMatrixParam($$, kParserParamHalf, $3, $4, $5); }
  | subprogram_body SETTEXTURE NUMBER PROPERTY_REF TEXTURE_DIMENSION
        {
            $$ = $1;
            AddTextureParam($$, NumberToInt($3), $4, $5, NumberToInt($3));
        }
  | subprogram_body SETTEXTURE NUMBER PROPERTY_REF TEXTURE_DIMENSION NUMBER
        {
            $$ = $1;
            AddTextureParam($$, NumberToInt($3), $4, $5, NumberToInt($6));
        }
  | subprogram_body SETTEXTURE PROPERTY_REF TEXTURE_DIMENSION
        {
            $$ = $1;
            const int32_t index = $$ != nullptr ? static_cast<int32_t>($$->textureParams.size()) : 0;
            AddTextureParam($$, index, $3, $4, index);
        }
  | subprogram_body KEYWORDS '{' keyword_list '}'
        {
            $$ = $1;
            if ($$ != nullptr)
                $$->SetKeywords(*$4);
            delete $4;
        }
  | subprogram_body CONSTBUFFER STRING NUMBER
        {
            $$ = $1;
            if ($$ != nullptr)
                $$->AddConstantBuffer($3, NumberToInt($4));
            FreeTokenText($3);
        }
  | subprogram_body BINDCB STRING NUMBER
        {
            $$ = $1;
            if ($$ != nullptr)
                $$->AddConstantBufferBinding($3, NumberToInt($4));
            FreeTokenText($3);
        }
  | subprogram_body SETBUFFER NUMBER PROPERTY_REF
        {
            $$ = $1;
            if ($$ != nullptr)
                $$->AddBufferParam(NumberToInt($3), $4);
            FreeTokenText($4);
        }
  ;

keyword_list:
    %empty { $$ = new std::vector<std::string>(); }
  | keyword_list STRING { $$ = $1; $$->push_back(TakeText($2)); }
  ;

float_value:
    NUMBER { $$ = FloatVal::Literal($1); }
  | PROPERTY_REF { $$ = FloatVal::Reference(TakePropertyID($1)); }
  ;

blend_factor_value:
    BLEND_FACTOR { $$ = FloatVal::Literal(static_cast<float>($1)); }
  | PROPERTY_REF { $$ = FloatVal::Reference(TakePropertyID($1)); }
  ;

blend_op_value:
    BLEND_OP_VALUE { $$ = FloatVal::Literal(static_cast<float>($1)); }
  | PROPERTY_REF { $$ = FloatVal::Reference(TakePropertyID($1)); }
  ;

color_mask_value:
    COLOR_MASK_VALUE { $$ = FloatVal::Literal(static_cast<float>($1)); }
  | OFF { $$ = FloatVal::Literal(0.0f); }
  | PROPERTY_REF { $$ = FloatVal::Reference(TakePropertyID($1)); }
  ;

compare_value:
    CMP_FUNC { $$ = FloatVal::Literal(static_cast<float>($1)); }
  | PROPERTY_REF { $$ = FloatVal::Reference(TakePropertyID($1)); }
  ;

stencil_op_value:
    STENCIL_OP_VALUE { $$ = FloatVal::Literal(static_cast<float>($1)); }
  | PROPERTY_REF { $$ = FloatVal::Reference(TakePropertyID($1)); }
  ;

cull_value:
    CULL_FACE { $$ = FloatVal::Literal(static_cast<float>($1)); }
  | PROPERTY_REF { $$ = FloatVal::Reference(TakePropertyID($1)); }
  ;

switch_value:
    ON { $$ = FloatVal::Literal(1.0f); }
  | OFF { $$ = FloatVal::Literal(0.0f); }
  | PROPERTY_REF { $$ = FloatVal::Reference(TakePropertyID($1)); }
  ;

on_off:
    ON { $$ = true; }
  | OFF { $$ = false; }
  ;

color_value:
    '(' float_value ',' float_value ',' float_value ',' float_value ')' { $$ = VectorVal{$2, $4, $6, $8, -1}; }
  | '(' float_value ',' float_value ',' float_value ')' { $$ = VectorVal{$2, $4, $6, FloatVal::Literal(1.0f), -1}; }
  | PROPERTY_REF { $$ = VectorVal::Reference(TakePropertyID($1)); }
  ;

vector_literal:
    '(' NUMBER ',' NUMBER ',' NUMBER ',' NUMBER ')' { $$ = VectorVal::Literal($2, $4, $6, $8); }
  | '(' NUMBER ',' NUMBER ',' NUMBER ')' { $$ = VectorVal::Literal($2, $4, $6, 1.0f); }
  ;

%%

int prismel_error(const char* message)
{
    AddParseMessage(FormatToString("Parse error: %s", message), false);
    return 0;
}
