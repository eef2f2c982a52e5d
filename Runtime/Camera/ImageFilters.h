#pragma once

#include <vector>

class Object;

// One script method that post-processes what a camera drew: called with (behaviour, source render
// texture, destination render texture).
struct ImageFilter
{
    using Callback = void(Object* behaviour, Object* source, Object* destination);

    int behaviourID = 0;
    Callback* callback = nullptr;
    // The method carries the attribute that makes the rest of the chain low dynamic range.
    bool transformsToLDR = false;
    // The method runs right after the opaque geometry rather than at the end of the camera.
    bool opaque = false;
};

// A camera's two ordered filter lists. Each list follows the order of the behaviours among their game
// object's components, whatever order they were added in. Behaviours are kept by instance ID, so one
// destroyed without being removed is skipped rather than called. Main thread only.
class ImageFilters
{
public:
    using FilterList = std::vector<ImageFilter>;

    // Into the opaque list when the filter is opaque, else the final list; after the last filter whose
    // behaviour's component index is not greater than the new one's (-1 for a behaviour that is not a
    // component).
    void AddImageFilter(const ImageFilter& filter);
    // Removes every entry of both lists with this behaviour and callback.
    void RemoveImageFilter(int behaviourID, ImageFilter::Callback* callback);

    const FilterList& GetOpaqueFilters() const { return m_OpaqueFilters; }
    const FilterList& GetFinalFilters() const { return m_FinalFilters; }
    bool IsEmpty() const { return m_OpaqueFilters.empty() && m_FinalFilters.empty(); }
    // Whether an opaque filter makes the chain low dynamic range.
    bool HasOpaqueFilterTransformingToLDR() const;

private:
    FilterList m_OpaqueFilters;
    FilterList m_FinalFilters;
};
