#pragma once
#include <cstdint>
#include <map>
#include <memory>

class TransformFeedbackSkinningInfo;

struct TFSkinningProgramGLES30
{
    uint32_t program = 0;
    uint32_t vertexShader = 0;
    int bonesLocation = -1; // uniform location; the block index for the uniform-buffer method
};

// The transform-feedback skinning objects of one GL context (held by its ContextStateGLES): the
// programs by shader key, the fragment shader they share, and the passes queued for the next flush.
// Programs and shaders are GL names of that context; the queue only ever holds skins of its device.
struct TFSkinningCacheGLES30
{
    std::map<uint64_t, std::unique_ptr<TFSkinningProgramGLES30>> programs;
    uint32_t fragmentShader = 0;
    std::map<uint64_t, TransformFeedbackSkinningInfo*> pending;
};
