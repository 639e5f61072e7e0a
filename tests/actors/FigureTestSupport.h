// The sample figures (tools/figuremaker) in a temporary data folder that is the only file
// source while the fixture lives, and small helpers to pose the figure's vertices.
#pragma once

#include "engine/files/FileSource.h"
#include "render/Skeleton.h"
#include "tests/support/FileFixtures.h"
#include "tools/figuremaker/FigureSamples.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

class FigureDataFixture : public ::testing::Test
{
protected:
    FigureDataFixture() : m_scope(folder)
    {
        std::map<std::string, std::vector<uint8_t>> files;
        figuremaker::AddFigureSamples(files);
        for (const auto& [path, bytes] : files)
            folder.Write(path, bytes);
        AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
    }

    kxTempFolder folder;

private:
    kxDataRootScope m_scope;
};

// The vertices of a figure's skinned mesh (position and bone of each).
inline std::vector<meshmaker::SkinnedVertex> FigureVertices(const figuremaker::Humanoid& figure)
{
    const meshmaker::MeshStream& stream = figure.mesh.streamSets.at(0).streams.at(0);
    std::vector<meshmaker::SkinnedVertex> vertices(stream.bytes.size() / sizeof(meshmaker::SkinnedVertex));
    std::memcpy(vertices.data(), stream.bytes.data(), vertices.size() * sizeof(meshmaker::SkinnedVertex));
    return vertices;
}

// Each vertex moved by its bone's current matrix.
inline std::vector<kxVector3> PosedVertices(const kxSkeleton& skeleton,
                                            const std::vector<meshmaker::SkinnedVertex>& vertices)
{
    std::vector<kxVector3> posed;
    for (const meshmaker::SkinnedVertex& vertex : vertices)
        posed.push_back(vertex.position.Transform(skeleton.GetBoneMatrix(static_cast<int32_t>(vertex.bone))));
    return posed;
}
