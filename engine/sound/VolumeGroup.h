// kxVolumeNode and kxVolumeGroup: the tree of volumes above every sound channel.
//
// Groups (master, music, effects, ...) and channels are nodes. A node's effective volume is its
// own volume times its parent group's effective volume. Changing a group's volume makes every
// child apply its own volume again, so the change reaches every channel below at once.
//
// Main thread only. Destroying a node takes it out of its parent; destroying a group detaches
// its children (they keep their own volume, without a parent).
#pragma once

#include <vector>

class kxVolumeGroup;

class kxVolumeNode
{
public:
    kxVolumeNode() = default;
    kxVolumeNode(const kxVolumeNode&) = delete;
    kxVolumeNode& operator=(const kxVolumeNode&) = delete;
    virtual ~kxVolumeNode();

    virtual void SetVolume(float volume) = 0;
    virtual float GetVolume() = 0;

    kxVolumeGroup* GetParent() const { return m_parent; }

protected:
    friend class kxVolumeGroup;
    kxVolumeGroup* m_parent = nullptr;
    float m_volume = 1.0f;
};

class kxVolumeGroup : public kxVolumeNode
{
public:
    kxVolumeGroup() = default;
    ~kxVolumeGroup() override;

    // Stores the group's own volume and lets every child re-apply its own.
    void SetVolume(float volume) override;
    // The effective volume: own volume x the parent's effective volume.
    float GetVolume() override;

    void AddChild(kxVolumeNode* node);
    void RemoveChild(kxVolumeNode* node);
    const std::vector<kxVolumeNode*>& GetChildren() const { return m_children; }

private:
    friend class kxVolumeNode;
    std::vector<kxVolumeNode*> m_children;
};
