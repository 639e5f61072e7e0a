#include "engine/sound/VolumeGroup.h"

#include <algorithm>

kxVolumeNode::~kxVolumeNode()
{
    // A group's destructor has already detached its children; only a node still in a group
    // takes itself out here. The group's own list is edited directly: the node is half
    // destroyed and must not be asked to re-apply its volume.
    if (m_parent)
    {
        auto& siblings = m_parent->m_children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
        m_parent = nullptr;
    }
}

kxVolumeGroup::~kxVolumeGroup()
{
    for (kxVolumeNode* child : m_children)
        child->m_parent = nullptr;
    m_children.clear();
}

void kxVolumeGroup::SetVolume(float volume)
{
    m_volume = volume;
    for (kxVolumeNode* child : m_children)
        child->SetVolume(child->m_volume);
}

float kxVolumeGroup::GetVolume()
{
    return m_parent ? m_volume * m_parent->GetVolume() : m_volume;
}

void kxVolumeGroup::AddChild(kxVolumeNode* node)
{
    if (!node || node == this)
        return;
    // A node belongs to one group: moving it takes it out of the old one first.
    if (node->m_parent)
        node->m_parent->RemoveChild(node);
    m_children.push_back(node);
    node->m_parent = this;
    node->SetVolume(node->m_volume);
}

void kxVolumeGroup::RemoveChild(kxVolumeNode* node)
{
    auto found = std::find(m_children.begin(), m_children.end(), node);
    if (found == m_children.end())
        return;
    m_children.erase(found);
    node->m_parent = nullptr;
    node->SetVolume(node->m_volume);
}
