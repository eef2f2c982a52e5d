/*
 * Collects the parts of an HTTP POST in four parallel lists, where index i of each list describes
 * the same part, and builds the headers and the body from them on demand. Adding a part appends
 * once to every list, so their lengths stay equal. The flag m_ContainsFiles picks the format:
 * GetHeaders and GetData both test it, and in multipart form both use the boundary drawn in Ctor.
 * Headers and body therefore belong together only when no part is added between the two calls.
 * Nothing is cached, so each call builds a new result.
 */
#include "Scripts/Engine/Web/WWWForm.h"

#include "Platform/Dorvan/CoreLibrary/Hashtable.h"
#include "Platform/Dorvan/CoreLibrary/MemoryStream.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Platform/Dorvan/CoreLibrary/TextEncoding.h"
#include "Platform/Dorvan/Exceptions.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Application/Time.h"
#include "Scripts/Engine/Web/FormTextTranscoder.h"

#include <string_view>

namespace VornaEngine
{
using dorvan::Array;
using dorvan::Encoding;
using dorvan::List;
using dorvan::MemoryStream;
using dorvan::String;

DORVAN_DEFINE_CLASS(WWWForm, "VornaEngine", "WWWForm", kEngineAssemblyName, dorvan::Object)
{
    c.Flags(dorvan::kTypeSealed);
    // The registered names differ from the C++ member names, here formData for m_FormData, so
    // renaming a member must leave the text alone.
    c.Field("formData", &WWWForm::m_FormData, dorvan::kFieldPrivate);
    c.Field("fieldNames", &WWWForm::m_FieldNames, dorvan::kFieldPrivate);
    c.Field("fileNames", &WWWForm::m_FileNames, dorvan::kFieldPrivate);
    c.Field("types", &WWWForm::m_Types, dorvan::kFieldPrivate);
    c.Field("boundary", &WWWForm::m_Boundary, dorvan::kFieldPrivate);
    c.Field("containsFiles", &WWWForm::m_ContainsFiles, dorvan::kFieldPrivate);
    c.Constructor<&WWWForm::Ctor>();
    // Script code sees two overloads of one name; the separately named private forwarders give
    // each a member pointer that needs no cast.
    c.Method<&WWWForm::AddFieldUtf8>("AddField");
    c.Method<&WWWForm::AddFieldEncoded>("AddField");
    c.Method<&WWWForm::AddBinary>("AddBinaryData");
    c.Method<&WWWForm::AddBinaryNamed>("AddBinaryData");
    c.Method<&WWWForm::GetHeaders>("get_headers");
    c.Method<&WWWForm::GetData>("get_data");
}

namespace
{
// Fixed texts: RFC 7578 form data with RFC 2046 delimiters, RFC 2047 encoded words, all ASCII.
constexpr std::string_view kTextTypePrefix = "text/plain; charset=\"";
constexpr std::string_view kPngSuffix = ".png";
constexpr std::string_view kDataSuffix = ".dat";
constexpr std::string_view kPngType = "image/png";
constexpr std::string_view kBinaryType = "application/octet-stream";
constexpr std::string_view kContentTypeHeader = "Content-Type";
constexpr std::string_view kMultipartType = "multipart/form-data; boundary=\"";
constexpr std::string_view kUrlEncodedType = "application/x-www-form-urlencoded";
constexpr std::string_view kPartTypePrefix = "Content-Type: ";
constexpr std::string_view kDispositionPrefix = "Content-Disposition: form-data; name=\"";
constexpr std::string_view kFileNamePrefix = "; filename=\"";
constexpr std::string_view kWordOpener = "=?";
constexpr std::string_view kQEncodingMarker = "?Q?";
constexpr std::string_view kWordCloser = "?=";
constexpr uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr int32_t kBoundaryLength = 40;

String* Text(std::string_view text)
{
    return dorvan::NewStringUtf8(text);
}

// Fixed texts go out in the web request's default encoding, ASCII.
void WriteAscii(MemoryStream* stream, std::string_view text)
{
    for (char c : text)
        stream->WriteByte(static_cast<uint8_t>(c));
}

void WriteUtf8(MemoryStream* stream, String* text)
{
    stream->Write(Encoding::UTF8()->GetBytes(text));
}

// A name or file name inside a quoted header parameter: as it stands when it is printable ASCII that
// cannot end the quotes or open an encoded word; otherwise as one RFC 2047 encoded word.
void WriteHeaderName(MemoryStream* stream, String* name)
{
    Encoding* utf8 = Encoding::UTF8();
    const std::u16string_view units = dorvan::View(dorvan::NullCheck(name));
    // All four conditions must hold. A name such as a"b fails on the quote and is written as an
    // encoded word whose text is a=22b, so the quote cannot end the parameter early.
    const bool plain = FormTextTranscoder::IsSevenBitClean(name, utf8) && units.find(u"=?") == std::u16string_view::npos &&
                       units.find(u'"') == std::u16string_view::npos && units.find(u'\\') == std::u16string_view::npos;
    if (plain)
    {
        WriteUtf8(stream, name);
        return;
    }
    WriteAscii(stream, kWordOpener);
    WriteUtf8(stream, utf8->WebName());
    WriteAscii(stream, kQEncodingMarker);
    WriteUtf8(stream, FormTextTranscoder::QuotedPrintableEncode(name, utf8));
    WriteAscii(stream, kWordCloser);
}

// Disposes the stream when the enclosing scope is left, which covers both return statements of
// GetData. The returned array is made by ToArray before this destructor runs.
struct StreamRelease
{
    MemoryStream* stream;
    ~StreamRelease() { stream->Dispose(); }
};
}  // namespace

WWWForm* WWWForm::New()
{
    WWWForm* form = dorvan::New<WWWForm>();
    form->Ctor();
    return form;
}

void WWWForm::Ctor()
{
    m_FormData = List<Array<uint8_t>*>::New();
    m_FieldNames = List<String*>::New();
    m_FileNames = List<String*>::New();
    m_Types = List<String*>::New();
    m_Boundary = dorvan::NewArrayOf<uint8_t>(kBoundaryLength);
    for (int32_t i = 0; i < kBoundaryLength; ++i)
    {
        // Maps draws from 48 to 109 onto the 62 ASCII digits and letters. 48 to 57 stay as digits;
        // 58 becomes 65, 'A'; 84 becomes 91 and then 97, 'a'; 109 ends at 122, 'z'. The second
        // test must follow the first because it looks at the already shifted value.
        int32_t r = Random::RandomRangeInt(48, 110);
        if (r >= 58)
            r += 7;
        if (r >= 91)
            r += 6;
        m_Boundary->Data()[i] = static_cast<uint8_t>(r);
    }
}

void WWWForm::AddField(String* name, String* value)
{
    AddField(name, value, Encoding::UTF8());
}

void WWWForm::AddField(String* name, String* value, Encoding* encoding)
{
    // Both null checks and the encoding come before the first Add, so a call that raises here
    // leaves the four lists at equal length.
    if (value == nullptr)
        dorvan::RaiseArgumentNull("value");
    dorvan::NullCheck(encoding);
    Array<uint8_t>* bytes = encoding->GetBytes(value);
    String* type = dorvan::Concat(dorvan::Concat(Text(kTextTypePrefix), encoding->WebName()), Text("\""));
    m_FieldNames->Add(name);
    // The null keeps the lists aligned and tells GetData to write no filename parameter for this
    // part.
    m_FileNames->Add(nullptr);
    m_FormData->Add(bytes);
    m_Types->Add(type);
}

void WWWForm::AddBinaryData(String* name, Array<uint8_t>* contents)
{
    AddBinaryData(name, contents, nullptr, nullptr);
}

void WWWForm::AddBinaryData(String* name, Array<uint8_t>* contents, String* fileName, String* mimeType)
{
    // No method here clears the flag again, so text fields added before or after this part also go
    // out as multipart parts.
    m_ContainsFiles = true;
    const size_t length = dorvan::NullCheck(contents)->Length();
    // More than eight bytes are required, so contents made of the signature alone count as plain
    // binary. The loop stops at the first byte that differs.
    bool png = length > 8;
    for (size_t i = 0; png && i < 8; ++i)
        png = contents->Data()[i] == kPngSignature[i];
    // A field named photo gets photo.png when the signature matched and photo.dat otherwise. The
    // type below is chosen separately, so a caller may give one and leave the other null.
    if (fileName == nullptr)
        fileName = dorvan::Concat(name, Text(png ? kPngSuffix : kDataSuffix));
    if (mimeType == nullptr)
        mimeType = Text(png ? kPngType : kBinaryType);
    m_FieldNames->Add(name);
    m_FileNames->Add(fileName);
    m_FormData->Add(contents);
    m_Types->Add(mimeType);
}

dorvan::Hashtable* WWWForm::GetHeaders()
{
    dorvan::Hashtable* headers = dorvan::Hashtable::New();
    String* value;
    // The boundary is quoted here and written bare in the body; its bytes are ASCII, so decoding
    // them as UTF-8 gives the same characters.
    if (m_ContainsFiles)
        value = dorvan::Concat(dorvan::Concat(Text(kMultipartType), Encoding::UTF8()->GetString(m_Boundary)), Text("\""));
    else
        value = Text(kUrlEncodedType);
    headers->Set(Text(kContentTypeHeader), value);
    return headers;
}

Array<uint8_t>* WWWForm::GetData()
{
    MemoryStream* stream = MemoryStream::New(1024);
    StreamRelease release{stream};
    Encoding* utf8 = Encoding::UTF8();
    // Without files the parts become name=value pairs joined by "&": a with 1 and b with "x y"
    // give a=1&b=x+y. Names are encoded as UTF-8, while values keep the bytes made by the encoding
    // given to AddField. The stored types are not used in this format.
    if (!m_ContainsFiles)
    {
        for (int32_t i = 0; i < m_FormData->Count(); ++i)
        {
            if (i > 0)
                WriteAscii(stream, "&");
            stream->Write(FormTextTranscoder::UrlEncode(utf8->GetBytes(m_FieldNames->Get(i))));
            WriteAscii(stream, "=");
            stream->Write(FormTextTranscoder::UrlEncode(m_FormData->Get(i)));
        }
        return stream->ToArray();
    }
    for (int32_t i = 0; i < m_FormData->Count(); ++i)
    {
        // The line break before the dashes belongs to the delimiter, not to the preceding
        // contents, so binary data ends exactly at its last byte. The body therefore starts with a
        // line break too.
        WriteAscii(stream, "\r\n--");
        stream->Write(m_Boundary);
        WriteAscii(stream, "\r\n");
        WriteAscii(stream, kPartTypePrefix);
        WriteUtf8(stream, m_Types->Get(i));
        WriteAscii(stream, "\r\n");
        WriteAscii(stream, kDispositionPrefix);
        String* name = m_FieldNames->Get(i);
        // AddField stores names unchecked, so a null name in a multipart form raises only here,
        // when the body is built.
        if (name == nullptr)
            dorvan::RaiseArgumentNull("s");
        WriteHeaderName(stream, name);
        WriteAscii(stream, "\"");
        if (String* fileName = m_FileNames->Get(i))
        {
            WriteAscii(stream, kFileNamePrefix);
            WriteHeaderName(stream, fileName);
            WriteAscii(stream, "\"");
        }
        // The first line break ends the disposition line and the second makes the empty line that
        // separates part headers from contents.
        WriteAscii(stream, "\r\n\r\n");
        stream->Write(m_FormData->Get(i));
    }
    // The two dashes after the boundary mark the end of the last part. A form always gets this
    // closing delimiter once m_ContainsFiles is set.
    WriteAscii(stream, "\r\n--");
    stream->Write(m_Boundary);
    WriteAscii(stream, "--\r\n");
    return stream->ToArray();
}
}  // namespace VornaEngine
