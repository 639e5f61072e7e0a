#include "tools/worldmaker/GameScreenData.h"

#include "tools/meshmaker/MeshWriter.h"
#include "tools/meshmaker/SampleModels.h"
#include "tools/texturemaker/TextureWriter.h"

namespace worldmaker
{
void AddGameScreenSamples(std::map<std::string, std::vector<uint8_t>>& files)
{
    const TextureWriterOptions plain;
    // White: nothing shadowed until a bake says otherwise.
    files["Textures/Shadow.KXT"] = MakeTextureFile(SolidImage(64, 64, 0xFFFFFFFFu), plain);
    // A faint dirt pattern and a dull shine.
    files["Textures/Detail.KXT"] = MakeTextureFile(CheckerImage(128, 128, 8, 0xFF8C8C8Cu, 0xFF747474u), plain);
    files["Textures/Shiny.KXT"] = MakeTextureFile(SolidImage(16, 16, 0xFF303030u), plain);
    files["Textures/RockEffect.KXT"] = MakeTextureFile(CheckerImage(128, 128, 16, 0xFF8A7A66u, 0xFF5E5246u), plain);
    // One unit across and one unit of radius. The box is drawn only in occlusion queries, with
    // the engine's occlusion-box shader (depth in pass 0, the query's test in pass 1).
    files["Models/UnitBox.KXM"] = meshmaker::MakeMeshFile(meshmaker::MakeBoxMesh(0.5f, "kxOcclusionBox.KXS"));
    files["Models/UnitSphere.KXM"] = meshmaker::MakeMeshFile(meshmaker::MakeSphereMesh(1.0f, 8, 16));
}
} // namespace worldmaker
