/*
 * Finds descriptor classes by exact, case-sensitive name with a linear search through a fixed
 * table. The pointer it returns refers to the static table entry, so it stays valid while the
 * program runs, and the same name gives the same pointer on each call.
 */
#include "Platform/Metal/DescriptorClasses.h"

#include <cstring>

namespace mtl
{
namespace
{
const DescriptorClass kDescriptorClasses[] = {
    {"MTLDepthStencilDescriptor"},
    {"MTLStencilDescriptor"},
    {"MTLRenderPipelineDescriptor"},
    {"MTLRenderPipelineColorAttachmentDescriptor"},
    {"MTLRenderPassDescriptor"},
    {"MTLRenderPassAttachmentDescriptor"},
    {"MTLRenderPassColorAttachmentDescriptor"},
    {"MTLRenderPassDepthAttachmentDescriptor"},
    {"MTLRenderPassStencilAttachmentDescriptor"},
    {"MTLSamplerDescriptor"},
    {"MTLVertexDescriptor"},
    {"MTLVertexAttributeDescriptor"},
    {"MTLVertexBufferLayoutDescriptor"},
    {"MTLTextureDescriptor"},
};
} // namespace

const DescriptorClass* ClassNamed(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const DescriptorClass& descriptorClass : kDescriptorClasses)
        if (std::strcmp(descriptorClass.name, name) == 0)
            return &descriptorClass;
    return nullptr;
}
} // namespace mtl
