// The sample models: a box, a sphere and a jointed figure with its skeleton and a walk cycle,
// written with the model writers (tools/meshmaker/MeshWriter.h).
//
// The sample data builder calls AddModelSamples to put them under "Models"; tests call the
// Make... functions for ready-made fixtures.
//
// The one thing to know: the box and the sphere use the material shader "kxMesh.KXS", the
// figure "KXSKIN.KXS" (the hardware-skinning shader, replaced by "kxSoftSkin.KXS" on the
// software path); the shader files themselves come with the engine's shaders.
#pragma once

#include "tools/meshmaker/MeshWriter.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace meshmaker
{

// The vertex layout of a skinned mesh: position, bone index (float), normal, texture coordinate.
std::vector<VertexElement> SkinnedVertexElements();
// Adds an axis-aligned box of skinned vertices following one bone: 24 vertices (4 per face,
// outward normals, texture coordinates 0..1 per face) and 36 indices.
void AppendSkinnedBox(std::vector<SkinnedVertex>& vertices, std::vector<int32_t>& indices, const kxVector3& low,
                      const kxVector3& high, int32_t bone);
// A mesh of one stream set drawn whole with one material of the shader: one part with the box
// and the node name, one node.
MeshFile SinglePartMesh(MeshStreamSet set, const std::string& shader, const kxBox& box, const std::string& nodeName);

// A cube of the given half size centred on the origin: 24 vertices (4 per face, outward
// normals, texture coordinates 0..1 per face), 36 indices, one part, one node "Box", one
// dummy "Top" from the centre to the top face.
MeshFile MakeBoxMesh(float halfSize, const std::string& shader = "kxMesh.KXS");
// A UV sphere of the given radius: rings x segments quads.
MeshFile MakeSphereMesh(float radius, int32_t rings, int32_t segments, const std::string& shader = "kxMesh.KXS");

// The HUD's checkpoint arrow: a thick arrow pointing along +Z, its shaft behind the origin and
// its head in front, about length units long, textured with the texture named.
MeshFile MakeArrowMesh(float length, const std::string& texture, const std::string& shader = "kxMesh.KXS");

// The jointed figure: a skinned mesh of boxes (a body and two legs of two segments each), its
// skeleton (top-level "Scene" whose first child "Pelvis" is the skeleton root) and a looping
// walk animation of five keys.
MeshFile MakeFigureMesh();
SkeletonFile MakeFigureSkeleton();
AnimationFile MakeFigureWalk();

// Adds "Models/Box.KXM", "Models/Sphere.KXM", "Models/Figure.KXM", "Models/Figure.KXSK" and
// "Models/Figure_Walk.KXA" (data paths with '/') to files.
void AddModelSamples(std::map<std::string, std::vector<uint8_t>>& files);

} // namespace meshmaker
