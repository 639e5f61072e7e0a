/*
 * Drives kxVideoAdapter over a null device that keeps a list of the calls it receives, so that
 * forwarding shows in the device's own size, flags and call list.
 */
#include <gtest/gtest.h>

#include "render/EngineVideoAdapter.h"
#include "tests/support/NullVideo.h"

namespace
{
TEST(EngineVideoAdapterTest, PassesTheEngineCallsToTheDevice)
{
    auto* device = new kxNullVideo;
    kxVideoAdapter adapter(device);
    EXPECT_EQ(adapter.GetVideo(), device);
    EXPECT_EQ(adapter.CreateOverlay(), nullptr) << "no overlay renderer given";

    adapter.ResizeBackBuffer(64, 32);
    EXPECT_EQ(adapter.GetViewportWidth(), device->GetViewportWidth());
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(adapter.GrabFrontBuffer(pixels, width, height));
    EXPECT_EQ(pixels.size(), static_cast<size_t>(width) * static_cast<size_t>(height));

    EXPECT_FALSE(adapter.GetWireframe());
    adapter.SetWireframe(true);
    // The flag is read from the device, not through the adapter, since a wireframe state kept only
    // in the adapter would satisfy GetWireframe.
    EXPECT_NE(device->GetFlags() & kxVideo_Wireframe, 0);
    adapter.SetWireframe(false);
    EXPECT_FALSE(adapter.GetWireframe());

    const size_t before = device->calls.size();
    adapter.BeginScene();
    adapter.Clear(7, kxColour::White, 1.0f, 0);
    adapter.EndScene();
    EXPECT_EQ(device->calls.size(), before + 3);
}
}
