// Replays of the texture commands: combiners, texture units, material property values and texture
// storage.

#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include "Runtime/GfxDevice/Threaded/ClientResources.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GfxThreadableDevice.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Shaders/PropertySheet.h"

// ---- Combiners and texture units

void GfxDeviceWorker::ReplayCreateTextureCombiners(CommandStreamBuffer&, ClientCombinerRecord* record,
                                                   GfxCmdTextureCombiners request)
{
    // The stages are read from the client record, not from the stream, so the record has to
    // outlive this replay. The real object is stored beside them for the set and delete commands.
    record->real = m_Device->CreateTextureCombiners(request.stageCount, record->stages.data(), nullptr,
                                                    request.usesPrimaryColor != 0, request.separateSpecular != 0);
}

void GfxDeviceWorker::ReplayDeleteTextureCombiners(CommandStreamBuffer&, ClientCombinerRecord* record)
{
    // The real object may be missing, either because creation gave none or was not replayed; the
    // record is freed in both cases.
    if (record->real != nullptr)
        m_Device->DeleteTextureCombiners(record->real);
    // The record belongs to this command once it is queued, so it must be the last one to name it.
    delete record;
}

void GfxDeviceWorker::ReplaySetTextureCombiners(CommandStreamBuffer& stream, ClientCombinerRecord* record)
{
    // The counts of both arrays come from the record's stage list and not from the stream. The
    // list must therefore have the same length as when the arrays were written: 3 stages mean 3
    // bindings followed by 3 colours.
    const uint32_t count = uint32_t(record->stages.size());
    const auto* bindings = static_cast<const Prismel::TextureBinding*>(stream.ReadItem(
        count * uint32_t(sizeof(Prismel::TextureBinding)), CommandStreamBuffer::ItemAlignment<Prismel::TextureBinding>()));
    const auto* colors = static_cast<const Vector4f*>(
        stream.ReadItem(count * uint32_t(sizeof(Vector4f)), CommandStreamBuffer::ItemAlignment<Vector4f>()));
    // Tested after the reads, because the two arrays sit in the stream whether or not there is an
    // object to bind. Returning earlier would leave them to be decoded as the next command.
    if (record->real == nullptr)
        return;
    // Bindings and colours are handed over as pointers into the stream, without a copy. They can
    // be given only to a device with the threadable interface.
    if (GfxThreadableDevice* device = AsThreadableDevice(m_Device))
        device->SetTextureCombinersThreadable(record->real, bindings, colors);
}

void GfxDeviceWorker::ReplaySetTexture(CommandStreamBuffer&, GfxCmdSetTexture texture)
{
    // Shader type and dimension were stored as plain integers and are turned back into their enums
    // here.
    m_Device->SetTexture(ShaderType(texture.shaderType), texture.unit, texture.samplerUnit, texture.texture,
                         TextureDimension(texture.dimension), texture.mipBias);
}

void GfxDeviceWorker::ReplaySetTextureParams(CommandStreamBuffer&, GfxCmdSetTextureParams params)
{
    m_Device->SetTextureParams(params.texture, TextureDimension(params.dimension), params.filterMode, params.wrapMode,
                               params.anisoLevel, params.hasMipMaps != 0, params.colorSpace);
}

void GfxDeviceWorker::ReplaySetTextureTransform(CommandStreamBuffer&, GfxCmdTextureTransform transform)
{
    m_Device->SetTextureTransform(transform.unit, TextureDimension(transform.dimension), transform.texGen,
                                  transform.identity != 0, transform.matrix);
}

void GfxDeviceWorker::ReplaySetTextureName(CommandStreamBuffer&, TextureID texture, int32_t, GfxString<1> name)
{
    // A record without text leaves the texture's name as it is.
    if (name.text != nullptr)
        m_Device->SetTextureName(texture, name.text);
}

// Two arrays follow the record: the property records, then the float values they share. Both are
// used in place, so the pointers in values are good only while the stream's bytes are.
void GfxDeviceWorker::ReplaySetMaterialProperties(CommandStreamBuffer& stream, int32_t propertyCount,
                                                  int32_t propertyValueCount)
{
    MaterialPropertyValues values;
    values.propertyCount = propertyCount;
    values.propertyValueCount = propertyValueCount;
    values.properties = static_cast<const MaterialPropertyRecord*>(
        stream.ReadItem(uint32_t(values.propertyCount) * uint32_t(sizeof(MaterialPropertyRecord)), 4));
    // The number of floats is separate from the number of properties, since one property may take
    // several values. With 2 properties and 5 values, 2 records are read and then 20 bytes of
    // floats.
    values.propertyValues =
        static_cast<const float*>(stream.ReadItem(uint32_t(values.propertyValueCount) * uint32_t(sizeof(float)), 4));
    m_Device->SetMaterialProperties(values);
}

// ---- Texture storage: the upload's arguments in the operation's order, then its data block

void GfxDeviceWorker::ReplayUploadTexture2D(CommandStreamBuffer&, GfxCmdUploadTexture upload, GfxUploadData block)
{
    const uint8_t* data = block.data;
    const int32_t* a = upload.arguments;
    // Arguments are taken by position, with no names or types to check them, so a change in their
    // order must be made where the record is written too. This operation uses nine, a[0] to a[8],
    // starting with the dimension.
    m_Device->UploadTexture2D(upload.texture, TextureDimension(a[0]), data, upload.dataSize, a[1], a[2], uint32_t(a[3]),
                              a[4], uint32_t(a[5]), a[6], a[7], a[8]);
}

void GfxDeviceWorker::ReplayUploadTextureSubData2D(CommandStreamBuffer&, GfxCmdUploadTexture upload, GfxUploadData block)
{
    const uint8_t* data = block.data;
    const int32_t* a = upload.arguments;
    // Uses seven arguments, a[0] to a[6]. There is no dimension in front, so the positions do not
    // match those of ReplayUploadTexture2D.
    m_Device->UploadTextureSubData2D(upload.texture, data, upload.dataSize, a[0], a[1], a[2], a[3], a[4],
                                     uint32_t(a[5]), a[6]);
}

void GfxDeviceWorker::ReplayUploadTextureCube(CommandStreamBuffer&, GfxCmdUploadTexture upload, GfxUploadData block)
{
    const uint8_t* data = block.data;
    const int32_t* a = upload.arguments;
    // Uses six arguments. The casts to uint32_t give back the unsigned values that were stored in
    // the signed array.
    m_Device->UploadTextureCube(upload.texture, data, upload.dataSize, a[0], a[1], uint32_t(a[2]), a[3],
                                uint32_t(a[4]), a[5]);
}

void GfxDeviceWorker::ReplayUploadTexture3D(CommandStreamBuffer&, GfxCmdUploadTexture upload, GfxUploadData block)
{
    const uint8_t* data = block.data;
    const int32_t* a = upload.arguments;
    // Uses six arguments like the cube upload, but with three plain integers before the first
    // unsigned one instead of two.
    m_Device->UploadTexture3D(upload.texture, data, upload.dataSize, a[0], a[1], a[2], uint32_t(a[3]), a[4],
                              uint32_t(a[5]));
}

void GfxDeviceWorker::ReplayUploadSparseTextureTile(CommandStreamBuffer&, GfxCmdUploadTexture upload, GfxUploadData block)
{
    const uint8_t* data = block.data;
    const int32_t* a = upload.arguments;
    // The first three arguments go before the data and the fourth after its size, following the
    // device call's parameter order.
    m_Device->UploadSparseTextureTile(upload.texture, a[0], a[1], a[2], data, upload.dataSize, a[3]);
}

// Runs at its place in the stream, so uploads and bindings recorded earlier have already reached
// the device with this texture.
void GfxDeviceWorker::ReplayDeleteTexture(CommandStreamBuffer&, TextureID texture) { m_Device->DeleteTexture(texture); }

void GfxDeviceWorker::ReplayCreateSparseTexture(CommandStreamBuffer&, GfxCmdSparseTexture request)
{
    *request.result = m_Device->CreateSparseTexture(request.texture, request.width, request.height, request.format,
                                                    request.mipCount, request.colorSpace);
    // The result has to be stored before this signal, because the requester is waiting to read it
    // through the pointer it supplied.
    m_ReplySemaphore.Signal();
}
