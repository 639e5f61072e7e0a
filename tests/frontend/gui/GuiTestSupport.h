// A fixture for the GUI toolkit: a scripted input device (real edges, repeats and wheel), a
// recording overlay, a fixed-advance font (8 pixels a character, 12 high), the frame time, the
// clock, and every sound, viewport and item message in one journal, in order. A RecordingPanel
// is a screen's panel whose message map journals the six item messages.
#pragma once

#include "frontend/Options.h"
#include "frontend/gui/GuiButton.h"
#include "frontend/gui/GuiMessages.h"
#include "frontend/gui/GuiServices.h"
#include "frontend/gui/NewPanel.h"
#include "tests/support/NullDevices.h"
#include "tests/support/ScriptedInput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace guitest
{
constexpr int32_t kMouseLeft = 255;

// The journal's line for a message: its name, the item id and the payload's other fields.
inline std::string Describe(int32_t typeId, const void* payload, int32_t size)
{
    auto field = [&](int32_t offset) {
        int32_t value = 0;
        if (offset + 4 <= size)
            std::memcpy(&value, static_cast<const uint8_t*>(payload) + offset, 4);
        return std::to_string(value);
    };
    switch (typeId)
    {
    case kxItemClicked_TypeId: return "clicked " + field(0);
    case kxItemDoubleClicked_TypeId: return "double " + field(0);
    case kxItemStateChanged_TypeId: return "state " + field(0) + " " + field(4) + " " + field(8);
    case kxKeyUpMessage_TypeId: return "up " + field(0) + " " + field(4);
    case kxKeyDownMessage_TypeId: return "down " + field(0) + " " + field(4);
    case kxKeyPressedMessage_TypeId: return "held " + field(0) + " " + field(4);
    default: return "other";
    }
}

inline std::vector<std::string>* g_journal = nullptr;

class RecordingPanel : public kxNewPanel
{
    KX_ENTITY_CLASS(RecordingPanel, kxNewPanel)
public:
    std::vector<int32_t> sizes; // payload sizes in arrival order

private:
    template <const TypeRecord& (*Type)()>
    static void Bind(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On(Type(), [](ThisClass& self, void* payload, int32_t size, int32_t) {
            self.sizes.push_back(size);
            if (g_journal != nullptr)
                g_journal->push_back(Describe(Type().id, payload, size));
        });
    }
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        Bind<kxItemClicked_Type>(map);
        Bind<kxItemStateChanged_Type>(map);
        Bind<kxItemDoubleClicked_Type>(map);
        Bind<kxKeyUpMessage_Type>(map);
        Bind<kxKeyDownMessage_Type>(map);
        Bind<kxKeyPressedMessage_Type>(map);
    }
};
} // namespace guitest

class GuiTest : public ::testing::Test
{
protected:
    GuiTest()
    {
        input.Init(nullptr, false);
        kxFrontEndDevices& devices = GetFrontEndDevices();
        devices = kxFrontEndDevices();
        devices.input = &input;
        devices.overlay = &overlay;
        devices.font = &font;
        devices.frameTime = [this] { return frameTime; };
        kxGuiServices& services = GetGuiServices();
        services.playSound = [this](const kxString& name, float) { journal.push_back("sound " + name.ToUtf8()); };
        services.setViewport = [this](const kxFloatRect& r) { viewports.push_back(r); };
        services.clock = [this] { return clock; };
        kxGuiButton::hoverSoundTimer = 10.0f;
        guitest::g_journal = &journal;
        root.SetPosition(0, 0);
        root.SetSize(800, 600);
        stack.push_back(&root);
    }

    ~GuiTest() override
    {
        guitest::g_journal = nullptr;
        GetFrontEndDevices() = kxFrontEndDevices();
        GetGuiServices() = kxGuiServices();
        kxGuiButton::hoverSoundTimer = 10.0f;
    }

    kxGuiContext Context() { return {&stack, frameTime}; }

    // Adds the item to the root panel as a child that reports to it.
    template <typename Item>
    Item& Add(Item& item)
    {
        root.AddChild(&item);
        item.SetParentPanel(&root);
        return item;
    }

    // One frame: the device reads what was posted, then the root updates, animates and draws.
    void Frame()
    {
        input.Update(frameTime);
        const kxGuiContext context = Context();
        root.Update(context);
        root.Animate(context);
        root.Render(context);
    }
    void MoveTo(int32_t x, int32_t y)
    {
        input.MoveCursor(x, y);
        Frame();
    }
    // A press and release of the left button at the point, one frame each.
    void ClickAt(int32_t x, int32_t y)
    {
        input.MoveCursor(x, y);
        input.Press(guitest::kMouseLeft);
        Frame();
        input.Release(guitest::kMouseLeft);
        Frame();
    }
    void Tap(int32_t code)
    {
        input.Press(code);
        Frame();
        input.Release(code);
        Frame();
    }
    // The journal's lines so far, and a fresh journal.
    std::vector<std::string> Take()
    {
        std::vector<std::string> lines;
        lines.swap(journal);
        return lines;
    }

    kxScriptedInput input;
    kxNullOverlay overlay;
    kxNullFont font{8.0f, 12};
    float frameTime = 0.05f;
    float clock = 0.0f;
    std::vector<std::string> journal;
    std::vector<kxFloatRect> viewports;
    guitest::RecordingPanel root;
    kxGuiFocusStack stack;
};
