/*
 * Tallies rendering per entity class by reading the video device's draw counter before and after
 * each render message and storing the difference. A file-level pointer names the open census, so
 * render code can look it up instead of being handed it.
 */
#include "world/DrawCensus.h"

#include "engine/scene/Entity.h"
#include "engine/scene/FrameMessages.h"
#include "render/Video.h"
#include "world/WorldMessages.h"

namespace
{
kxDrawCensus* g_census = nullptr;
}

kxDrawCensus::kxDrawCensus(kxVideo& video) : m_video(video)
{
    g_census = this;
}

kxDrawCensus::~kxDrawCensus()
{
    // A census constructed later has already taken the pointer over; closing this one must not
    // clear it.
    if (g_census == this)
        g_census = nullptr;
}

kxDrawCensus* kxDrawCensus::Active()
{
    return g_census;
}

void kxDrawCensus::Render(kxEntity& entity, kxRenderPass& pass, bool tested)
{
    Measure(entity.GetTypeName().ToNarrow(), tested,
            [&] { entity.HandleMessage(kxRender_Type().id, &pass, static_cast<int32_t>(sizeof(pass)), 0); });
}

std::vector<std::string> kxDrawCensus::NeverDrawn() const
{
    std::vector<std::string> names;
    for (const auto& [name, count] : m_counts)
        if (count.tested && count.draws == 0)
            names.push_back(name);
    return names;
}

int64_t kxDrawCensus::DrawCalls() const
{
    return m_video.GetStatistics().drawCalls;
}

void kxDrawCensus::Add(const std::string& className, bool tested, int64_t draws)
{
    // The lookup creates a zeroed record at first sight, so a class that draws nothing still has
    // an entry for NeverDrawn.
    Count& count = m_counts[className];
    ++count.passes;
    // The device's counter starts again with each scene; a scene that began inside the call
    // leaves a negative difference, which counts as nothing.
    if (draws > 0)
        count.draws += draws;
    count.tested = count.tested || tested;
}
