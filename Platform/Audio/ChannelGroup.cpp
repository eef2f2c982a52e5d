/*
 * Maintains the tree of channel groups that the mix runs through. A ChannelGroup is the public
 * face of a GroupState, so methods cast this to reach parent, children, DSP chain and volume.
 * Changes to the tree are made under the system's lock and must keep both directions of a link in
 * step: a child's parent with the parent's list, a unit's group with the chain.
 */
#include "Platform/Audio/ChannelGroup.h"

#include "Platform/Audio/AudioSystemState.h"

namespace audio
{
Status ChannelGroup::Release()
{
    SystemState& state = m_System->State();
    AUDIO_STATE_LOCK(state);
    GroupState* self = static_cast<GroupState*>(this);
    // The master group must outlive the others, because channels of released groups fall back to
    // it.
    if (self == state.master)
        return StatusCode::kInvalidArgument;
    for (ChannelSlot& slot : state.channels)
        if (slot.inUse && slot.group == self)
            slot.group = state.master;
    for (GroupState* child : self->children)
        child->parent = nullptr;
    self->children.clear();
    // Units are unhooked, not destroyed; clearing their group lets AddDSP accept them on another
    // chain.
    for (DSPState* dsp : self->dsps)
        dsp->group = nullptr;
    state.DetachGroup(self);
    auto& groups = state.groups;
    // This destroys the group, so it comes after the last use of self, and the caller's pointer is
    // dead afterwards. The lock belongs to the system's state and stays valid.
    groups.erase(std::remove_if(groups.begin(), groups.end(), [&](const auto& owned) { return owned.get() == self; }),
                 groups.end());
    return StatusCode::kOk;
}
Status ChannelGroup::SetVolume(float volume)
{
    if (!std::isfinite(volume))
        return StatusCode::kInvalidArgument;
    AUDIO_STATE_LOCK(m_System->State());
    // Unlike a channel's volume, this has no upper limit: 2 is stored as 2, while -1 becomes 0.
    static_cast<GroupState*>(this)->volume = std::max(volume, 0.0f);
    return StatusCode::kOk;
}
Status ChannelGroup::GetVolume(float* volume) const
{
    AUDIO_STATE_LOCK(m_System->State());
    *volume = static_cast<const GroupState*>(this)->volume;
    return StatusCode::kOk;
}
Status ChannelGroup::AddGroup(ChannelGroup* child)
{
    SystemState& state = m_System->State();
    AUDIO_STATE_LOCK(state);
    GroupState* self = static_cast<GroupState*>(this);
    GroupState* added = state.FindGroup(child);
    if (added == nullptr || added == state.master)
        return StatusCode::kInvalidArgument;
    // No cycles: this group must not lie under the added one.
    for (GroupState* ancestor = self; ancestor != nullptr; ancestor = ancestor->parent)
        if (ancestor == added)
            return StatusCode::kInvalidArgument;
    // Leaving the old parent comes first, or the group would stand in two lists of children and be
    // reached twice.
    state.DetachGroup(added);
    added->parent = self;
    self->children.push_back(added);
    return StatusCode::kOk;
}
Status ChannelGroup::GetParentGroup(ChannelGroup** parent) const
{
    AUDIO_STATE_LOCK(m_System->State());
    *parent = static_cast<const GroupState*>(this)->parent;
    return StatusCode::kOk;
}
Status ChannelGroup::GetName(std::string* name) const
{
    *name = static_cast<const GroupState*>(this)->name;
    return StatusCode::kOk;
}
Status ChannelGroup::AddDSP(DSP* dsp)
{
    SystemState& state = m_System->State();
    AUDIO_STATE_LOCK(state);
    DSPState* unit = state.FindDSP(dsp);
    if (unit == nullptr || unit->group != nullptr)
        return StatusCode::kInvalidArgument;
    GroupState* self = static_cast<GroupState*>(this);
    unit->group = self;
    self->dsps.push_back(unit);
    return StatusCode::kOk;
}
Status ChannelGroup::GetNumDSPs(int* count) const
{
    AUDIO_STATE_LOCK(m_System->State());
    *count = int(static_cast<const GroupState*>(this)->dsps.size());
    return StatusCode::kOk;
}
}
