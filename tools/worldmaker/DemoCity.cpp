#include "tools/worldmaker/DemoCity.h"

namespace worldmaker
{

WorldFile MakeDemoCity(const DemoCityOptions&)
{
    return WorldFile();
}

void AddDemoCitySamples(std::map<std::string, std::vector<uint8_t>>& files)
{
    files["Maps/World.KXW"] = MakeWorldFile(MakeDemoCity());
}

} // namespace worldmaker
