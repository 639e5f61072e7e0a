// kxEffectPool<T>: the owner of every instance of one pooled effect class (fires, skid-mark
// strips, speed trails) and the list of the released ones that are handed out again.
//
// Users take a released instance first (TakeFree) and make a new one only when none is free
// (Adopt). The order decides which free instance comes back: the one released last (fires) or
// the one released first (skid marks and speed trails, whose fading marks are then the oldest).
//
// The one thing to know: instances live until the pool dies, whatever scene they are in; the
// pool takes every instance out of its scene before freeing it, so no scene keeps a pointer to a
// freed one. Releasing an instance that is already free changes nothing, so one instance is
// never handed to two users. Main thread only.
#pragma once

#include "engine/scene/Scene.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

enum class kxPoolOrder
{
    LastReleasedFirst,
    FirstReleasedFirst,
};

template <class T>
class kxEffectPool
{
public:
    explicit kxEffectPool(kxPoolOrder order) : m_order(order) {}
    kxEffectPool(const kxEffectPool&) = delete;
    kxEffectPool& operator=(const kxEffectPool&) = delete;
    ~kxEffectPool()
    {
        for (const std::unique_ptr<T>& instance : m_instances)
            if (kxScene* scene = instance->GetScene())
                scene->RemoveEntity(instance.get());
    }

    // A released instance (taken off the free list), or null when none is free.
    T* TakeFree()
    {
        if (m_free.empty())
            return nullptr;
        T* instance;
        if (m_order == kxPoolOrder::LastReleasedFirst)
        {
            instance = m_free.back();
            m_free.pop_back();
        }
        else
        {
            instance = m_free.front();
            m_free.pop_front();
        }
        return instance;
    }
    // Keeps a new instance for the life of the pool.
    T* Adopt(std::unique_ptr<T> instance)
    {
        m_instances.push_back(std::move(instance));
        return m_instances.back().get();
    }
    // Puts the instance on the free list; false when it was there already.
    bool Release(T* instance)
    {
        if (IsFree(instance))
            return false;
        m_free.push_back(instance);
        return true;
    }
    // Takes the instance off the free list (when it is there).
    void Withdraw(T* instance)
    {
        const auto found = std::find(m_free.begin(), m_free.end(), instance);
        if (found != m_free.end())
            m_free.erase(found);
    }
    bool IsFree(const T* instance) const { return std::find(m_free.begin(), m_free.end(), instance) != m_free.end(); }

    int32_t FreeCount() const { return static_cast<int32_t>(m_free.size()); }
    int32_t Count() const { return static_cast<int32_t>(m_instances.size()); }

private:
    kxPoolOrder m_order;
    std::vector<std::unique_ptr<T>> m_instances;
    std::deque<T*> m_free;
};

class kxShaderParams;
class kxVideo;

// kxRibbonPool<T>: the pool of one kind of ribbon (skid-mark strips, speed trails). A ribbon
// handed out joins the game scene, a new one with the world's parameter block as its parent; a
// game reset retires it (out of the scene, emptied, free) until it is handed out again. T is made
// from (video, pool) and empties itself with ClearForReuse.
template <class T>
class kxRibbonPool
{
public:
    kxRibbonPool(kxScene* gameScene, kxVideo* video, kxShaderParams* worldParams)
        : m_scene(gameScene), m_video(video), m_worldParams(worldParams)
    {
    }

    T* Create()
    {
        T* ribbon = m_pool.TakeFree();
        if (!ribbon)
        {
            ribbon = m_pool.Adopt(std::make_unique<T>(m_video, this));
            ribbon->kxShaderParams::SetParent(m_worldParams);
        }
        if (!ribbon->GetScene() && m_scene)
            m_scene->AddEntity(ribbon);
        return ribbon;
    }
    // Back to the pool (once, however often called); the ribbon stays in the scene.
    void Release(T* ribbon) { m_pool.Release(ribbon); }
    // A game reset: out of the scene and the pool's hands until the next Create.
    void Retire(T* ribbon)
    {
        if (kxScene* scene = ribbon->GetScene())
            scene->RemoveEntity(ribbon);
        ribbon->ClearForReuse();
        m_pool.Release(ribbon);
    }

    int32_t FreeCount() const { return m_pool.FreeCount(); }
    int32_t Count() const { return m_pool.Count(); }

private:
    kxScene* m_scene;
    kxVideo* m_video;
    kxShaderParams* m_worldParams;
    kxEffectPool<T> m_pool{kxPoolOrder::FirstReleasedFirst};
};
