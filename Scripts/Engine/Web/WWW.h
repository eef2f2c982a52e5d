#pragma once

// A web request of a script. The managed object holds its native request from InitWWW until Dispose or
// finalisation; every question about the request is a managed call.

#include "Platform/Dorvan/CoreLibrary/Enumerator.h"
#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Engine/Sprites/Sprite.h"

namespace dorvan
{
class Hashtable;
}

namespace VornaEngine
{
class WWWForm;

class WWW : public dorvan::Object
{
    DORVAN_CLASS(WWW)
public:
    void* m_Ptr;

    // A GET of the URL.
    void Ctor(dorvan::String* url);
    // A POST of the form's data with the form's headers; a null form raises NullReferenceException.
    void CtorWithForm(dorvan::String* url, WWWForm* form);
    void Dispose();
    void Finalize();

    dorvan::Array<uint8_t>* GetBytes();
    dorvan::String* GetError();
    // The transfer has ended, with its data or with an error.
    // The texture keeps its readable pixel copy.
    Texture2D* GetTexture() { return GetTexture(false); }
    Texture2D* GetTexture(bool markNonReadable);

    void InitWWW(dorvan::String* url, dorvan::Array<uint8_t>* postData, dorvan::Array<dorvan::String*>* headers);
    void DestroyWWW(bool cancel);

    // The texts of the keys and values of a form's header table, key before value per entry, in the order
    // the entries were added; null for a null table. A null value raises NullReferenceException.
    static dorvan::Array<dorvan::String*>* FlattenHeaders(dorvan::Hashtable* headers);
};
}  // namespace VornaEngine
