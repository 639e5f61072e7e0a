// kxDrawCensus: what the game's render passes drew, class by class.
//
// While a census is open, the world scene hands each render pass's entities their kxRender
// through it, and it counts, per entity class, how many passes reached an entity that passed its
// visibility test (or that is always drawn) and how many draws the video device took while that
// entity drew. The world objects, drawn by the world renderer's batches, count under
// "kxWorldObject". Tests read it to find a class that is in view and never drawn: a shader
// without a pass where the class draws, a null shader, a query in a pass nothing draws in.
//
// The one thing to know: one census at a time; it opens with its construction and closes with its
// destruction. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class kxEntity;
class kxVideo;
struct kxRenderPass;

class kxDrawCensus
{
public:
    struct Count
    {
        int64_t passes = 0; // kxRender messages it got
        int64_t draws = 0;  // draws the device took during them
        bool tested = false; // it passed a visibility test (not only always drawn)
    };

    explicit kxDrawCensus(kxVideo& video);
    ~kxDrawCensus();
    kxDrawCensus(const kxDrawCensus&) = delete;
    kxDrawCensus& operator=(const kxDrawCensus&) = delete;

    // The open census, or none.
    static kxDrawCensus* Active();

    // Sends the entity the pass, counting under its class.
    void Render(kxEntity& entity, kxRenderPass& pass, bool tested);
    // Counts the draws the device takes while the call runs, under the class name.
    template <class Draw>
    void Measure(const std::string& className, bool tested, Draw&& draw)
    {
        const int64_t before = DrawCalls();
        draw();
        Add(className, tested, DrawCalls() - before);
    }

    const std::map<std::string, Count>& GetCounts() const { return m_counts; }
    // The classes that passed a visibility test and never drew.
    std::vector<std::string> NeverDrawn() const;

private:
    int64_t DrawCalls() const;
    void Add(const std::string& className, bool tested, int64_t draws);

    kxVideo& m_video;
    std::map<std::string, Count> m_counts;
};
