/*
 * Looks up fourteen Metal descriptor classes by name and checks that the entry found carries the
 * name asked for, while a class outside the set and a null name both give null.
 */
#include "Platform/Metal/DescriptorClasses.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
TEST(MetalDescriptorClasses, TheFourteenDescriptorClassesAreFoundByName)
{
    const char* const names[] = {"MTLDepthStencilDescriptor", "MTLStencilDescriptor", "MTLRenderPipelineDescriptor",
                                 "MTLRenderPipelineColorAttachmentDescriptor", "MTLRenderPassDescriptor",
                                 "MTLRenderPassAttachmentDescriptor", "MTLRenderPassColorAttachmentDescriptor",
                                 "MTLRenderPassDepthAttachmentDescriptor", "MTLRenderPassStencilAttachmentDescriptor",
                                 "MTLSamplerDescriptor", "MTLVertexDescriptor", "MTLVertexAttributeDescriptor",
                                 "MTLVertexBufferLayoutDescriptor", "MTLTextureDescriptor"};
    for (const char* name : names)
    {
        const mtl::DescriptorClass* found = mtl::ClassNamed(name);
        ASSERT_NE(found, nullptr) << name;
        // Wrapped in std::string to compare characters; EXPECT_EQ on two char pointers would
        // compare addresses.
        EXPECT_EQ(std::string(found->name), name);
    }
    EXPECT_EQ(mtl::ClassNamed("MTLComputePipelineDescriptor"), nullptr);
    EXPECT_EQ(mtl::ClassNamed(""), nullptr);
    EXPECT_EQ(mtl::ClassNamed(nullptr), nullptr);
}
} // namespace
