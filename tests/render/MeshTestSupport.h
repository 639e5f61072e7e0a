// Helpers of the mesh, skeleton, animation and skinned-mesh tests: a shader that answers pass
// masks by style and records the "World" matrix of every draw, a null video device that hands
// out such shaders and shows its texture cache, and a fixture with a temporary data folder
// behind the "Models" and "Textures" factory folders.
#pragma once

#include "engine/files/ResourceFactory.h"
#include "render/Shader.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/NullVideo.h"
#include "tools/meshmaker/MeshWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class MeshTestShader : public kxShader
{
public:
    MeshTestShader(std::string name, std::vector<std::string>* draws) : name(std::move(name)), m_draws(draws)
    {
        m_worldId = RegisterShaderVariable("World");
    }

    int32_t StyleIndexForId(int32_t styleId) override { return styleId == 0 ? -2 : styleId; }
    bool Begin(int32_t, int32_t) override { return true; }
    int32_t PassCount(int32_t, int32_t) override { return 1; }
    // Records "<shader> pass <key>" and the translation of the "World" matrix the chain holds.
    void BeginPass(int32_t key, int32_t, int32_t) override
    {
        ShaderParamBinding* binding = nullptr;
        std::string line = name + " pass " + std::to_string(key);
        if (LookupBinding(m_worldId, binding) && binding->Data())
        {
            // Stored transposed: the translation is the fourth column.
            const float* m = static_cast<const float*>(binding->Data());
            line += " at " + std::to_string(m[3]) + "," + std::to_string(m[7]) + "," + std::to_string(m[11]);
        }
        if (m_draws)
            m_draws->push_back(line);
    }
    int32_t GetPassMask(int32_t styleId) override
    {
        auto found = passMasks.find(styleId);
        return found != passMasks.end() ? found->second : passMasks[0];
    }

    std::string name;
    std::map<int32_t, int32_t> passMasks{{0, 1 << 1}};

private:
    std::vector<std::string>* m_draws;
    int32_t m_worldId;
};

class MeshTestVideo : public kxNullVideo
{
public:
    kxShader* LoadShader(const kxString& name) override
    {
        loadedShaders.push_back(name.ToUtf8());
        auto* shader = new MeshTestShader(name.ToUtf8(), &draws);
        auto mask = shaderMasks.find(name.ToUtf8());
        if (mask != shaderMasks.end())
            shader->passMasks = mask->second;
        return shader;
    }
    std::vector<std::string> TextureCacheKeys() const
    {
        std::vector<std::string> keys;
        for (const TextureCacheEntry& entry : m_textureCache)
            keys.push_back(entry.key.ToUtf8());
        return keys;
    }

    std::vector<std::string> loadedShaders;
    std::vector<std::string> draws;
    // Pass masks by style id for the shaders loaded under a name.
    std::map<std::string, std::map<int32_t, int32_t>> shaderMasks;
};

// How far a transformed point may be from the value worked by hand.
inline constexpr float kTolerance = 1e-5f;

inline void ExpectNear(const kxVector3& actual, const kxVector3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, kTolerance);
    EXPECT_NEAR(actual.y, expected.y, kTolerance);
    EXPECT_NEAR(actual.z, expected.z, kTolerance);
}

// A temporary data folder as the only file source, with the "Models" and "Textures" folders
// on the factories and a log that keeps its lines.
class MeshFixture : public ::testing::Test
{
protected:
    MeshFixture()
    {
        AddFolder(GetModelFactory(), "Models");
        AddFolder(GetTextureFactory(), "Textures");
        std::filesystem::create_directories(data.root / "Models");
        std::filesystem::create_directories(data.root / "Textures");
    }

    static void AddFolder(ResourceFactory& factory, const char* folder)
    {
        if (std::find(factory.searchFolders.begin(), factory.searchFolders.end(), kxString(folder)) ==
            factory.searchFolders.end())
            factory.searchFolders.push_back(folder);
    }

    TempDataFolder data;
    RecordingLogTarget log;
    MeshTestVideo video;
};

// "Scene" (index 0) over "Root" (1: head 0, tail (0, 1, 0)) over "Arm" (2: head (0, 1, 0),
// tail (1, 1, 0)); the skeleton root is "Root".
inline meshmaker::SkeletonFile ChainSkeleton(int32_t version = 4)
{
    meshmaker::SkeletonBone arm;
    arm.name = "Arm";
    arm.index = 2;
    arm.head = {0, 1, 0};
    arm.tail = {1, 1, 0};
    meshmaker::SkeletonBone root;
    root.name = "Root";
    root.index = 1;
    root.tail = {0, 1, 0};
    root.children.push_back(arm);
    meshmaker::SkeletonBone scene;
    scene.name = "Scene";
    scene.index = 0;
    scene.children.push_back(root);
    meshmaker::SkeletonFile file;
    file.version = version;
    file.bones.push_back(scene);
    return file;
}
