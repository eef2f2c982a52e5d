/*
 * Each call on a request is handed to the engine through a native call looked up by its full
 * signature text; the class itself keeps only the pointer m_Ptr. Both constructors end in InitWWW,
 * with null post data and headers for a plain URL, or with a form's body and flattened headers.
 * Dispose and the finalizer both end in DestroyWWW and differ only in the flag they pass.
 */
#include "Scripts/Engine/Web/WWW.h"

#include "Platform/Dorvan/CoreLibrary/Hashtable.h"
#include "Platform/Dorvan/CoreLibrary/Numbers.h"
#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Web/WWWForm.h"
#include "Scripts/Engine/Math/EngineMathClasses.h"

namespace VornaEngine
{
using dorvan::InternalCall;

void WWW::Ctor(dorvan::String* url) { InitWWW(url, nullptr, nullptr); }

void WWW::CtorWithForm(dorvan::String* url, WWWForm* form)
{
    dorvan::NullCheck(form);
    // The form decides between URL-encoded and multipart separately in GetHeaders and GetData, so
    // both are read here with no change to the form in between; otherwise the declared type and
    // the body could disagree.
    dorvan::Array<dorvan::String*>* headers = FlattenHeaders(form->GetHeaders());
    InitWWW(url, form->GetData(), headers);
}

void WWW::Dispose() { DestroyWWW(true); }

void WWW::Finalize() { DestroyWWW(false); }

dorvan::Array<uint8_t>* WWW::GetBytes()
{
    // The function-local static is built on the first call and reused by later ones; the text must
    // match the engine's registered signature.
    static InternalCall<dorvan::Array<uint8_t>*(WWW*)> s_Call("VornaEngine.WWW::get_bytes()");
    return s_Call(this);
}

dorvan::String* WWW::GetError()
{
    static InternalCall<dorvan::String*(WWW*)> s_Call("VornaEngine.WWW::get_error()");
    return s_Call(this);
}

Texture2D* WWW::GetTexture(bool markNonReadable)
{
    static InternalCall<Texture2D*(WWW*, bool)> s_Call("VornaEngine.WWW::GetTexture(System.Boolean)");
    return s_Call(this, markNonReadable);
}

void WWW::InitWWW(dorvan::String* url, dorvan::Array<uint8_t>* postData, dorvan::Array<dorvan::String*>* headers)
{
    static InternalCall<void(WWW*, dorvan::String*, dorvan::Array<uint8_t>*, dorvan::Array<dorvan::String*>*)> s_Call(
        "VornaEngine.WWW::InitWWW(System.String,System.Byte[],System.String[])");
    s_Call(this, url, postData, headers);
}

void WWW::DestroyWWW(bool cancel)
{
    static InternalCall<void(WWW*, bool)> s_Call("VornaEngine.WWW::DestroyWWW(System.Boolean)");
    s_Call(this, cancel);
}

dorvan::Array<dorvan::String*>* WWW::FlattenHeaders(dorvan::Hashtable* headers)
{
    if (headers == nullptr)
        return nullptr;
    // Two slots per entry: three headers give six strings, and entry 1 fills slots 2 and 3.
    auto* flat = dorvan::NewArrayOf<dorvan::String*>(static_cast<size_t>(2 * headers->Count()));
    for (int32_t entry = 0; entry < headers->Count(); ++entry)
    {
        dorvan::Object* key = headers->KeyAt(entry);
        flat->Data()[2 * entry] = dorvan::ToString(key);
        flat->Data()[2 * entry + 1] = dorvan::ToString(headers->Get(key));
    }
    return flat;
}

DORVAN_DEFINE_CLASS(WWW, "VornaEngine", "WWW", kEngineAssemblyName, dorvan::Object)
{
    c.Implements<dorvan::IDisposable>();
    c.Field("m_Ptr", &WWW::m_Ptr, dorvan::kFieldPrivate);
    c.Constructor<&WWW::Ctor>();
    c.Finalizer<&WWW::Finalize>();
    c.Method<&WWW::Dispose>("Dispose", dorvan::kMethodVirtual);
    c.Method<&WWW::GetBytes>("get_bytes");
    c.Method<&WWW::GetError>("get_error");
    // The cast picks the overload without arguments, which asks for a texture with markNonReadable
    // false.
    c.Method<static_cast<Texture2D* (WWW::*)()>(&WWW::GetTexture)>("get_texture");
}
}  // namespace VornaEngine
