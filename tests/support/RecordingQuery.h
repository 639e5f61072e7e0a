// kxRecordingQuery and kxRecordingVideoListener: what a video device reports, kept for the test.
//
// The device tests (the null device and the OpenGL one) use the same two: an occlusion query that
// keeps every result the device's poll hands it, and a listener that keeps the order of the
// lost/reset notices as "lost" and "reset".
#pragma once

#include "render/Video.h"

#include <string>
#include <vector>

class kxRecordingQuery : public kxOcclusionQuery
{
public:
    void OnResult(bool occluded) override { results.push_back(occluded); }
    std::vector<bool> results; // true = occluded, in the order reported
};

class kxRecordingVideoListener : public kxVideoListener
{
public:
    void OnDeviceLost(kxVideo*) override { events.push_back("lost"); }
    void OnDeviceReset(kxVideo*) override { events.push_back("reset"); }
    std::vector<std::string> events;
};
