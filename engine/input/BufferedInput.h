// kxBufferedInput: the input device's logic, independent of where the events come from.
//
// Every kxInput answer of the game comes from here: per-device buffers of press/release records
// for the last update (so a press and a release inside one update are both seen), held states,
// repeat keys and times, mouse motion and position, joystick axes and sliders, key names from
// the language texts, and the text targets. A backend feeds it: the SDL device
// (engine/platform/SDLInput.h) from the window's event pump, the scripted device of the tests
// (tests/support/ScriptedInput.h) from a script. Both go through the same Post* calls and the
// same Update.
//
// The one thing to know: events posted between two updates wait in per-device queues; Update
// takes at most one device buffer's worth from each queue (32 keyboard records, 512 mouse
// records, 32 per joystick) and at most one press of each key, and the rest waits for the next
// update, so nothing is lost and each key press is a WasPressed of its own. Mouse motion is in
// DirectInput units: pixels (mickeys) for x and y, 120 per wheel notch. Main thread only.
#pragma once

#include "engine/input/Input.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class kxHapticDevice;
class kxLanguage;

// One buffered device record, as the device delivered it: offset = what changed, data = the
// new value (bit 7 set = pressed for keys and buttons; a signed change for mouse axes).
struct kxInputRecord
{
    uint32_t offset = 0;
    uint32_t data = 0;
};

// The id GetJoystickInfo gives for a 16-byte device GUID: the type-name CRC (start value 0,
// no retry) of the bytes, XOR 16.
int32_t JoystickIdFromGuid(const std::array<uint8_t, 16>& guid);

class kxBufferedInput : public kxInput
{
public:
    static constexpr int kKeyboardBufferSize = 32;
    static constexpr int kMouseBufferSize = 512;
    static constexpr int kJoystickBufferSize = 32;
    static constexpr int kMouseButtons = 8;
    static constexpr int kJoystickButtonCount = 128;
    // Record offsets of the mouse and joystick buffers.
    static constexpr uint32_t kMouseXOffset = 0;
    static constexpr uint32_t kMouseYOffset = 4;
    static constexpr uint32_t kMouseWheelOffset = 8;
    static constexpr uint32_t kMouseButtonOffset = 12;
    static constexpr uint32_t kJoystickButtonOffset = 48;
    // Events waiting for an update beyond this many per device are dropped.
    static constexpr size_t kMaxQueued = 4096;
    // The time of a key event posted without one (due at the next update), and the input time
    // of a device that gives no frame times (everything is due).
    static constexpr double kUntimed = -1e300;
    static constexpr double kUntimedFrames = 1e300;

    kxBufferedInput();
    ~kxBufferedInput() override;

    // --- kxInput ---
    // A second Init releases everything first (the text targets too), then opens the devices.
    void Init(kxWindow* window, bool fullScreen) override;
    void Update(float frameTime) override;
    bool WasReleased(int32_t code) override;
    bool IsDown(int32_t code) override;
    bool WasPressed(int32_t code) override;
    // How many presses of the button arrived in the last update (a quick double click can bring
    // two; a keyboard key's second press waits for the next update); WasPressed only tells
    // whether there was one.
    int32_t PressCount(int32_t code);
    // A key whose release has already arrived (it waits for the update of its time) does not
    // repeat: a tap whose release came a frame after its press is not a hold of that frame.
    bool IsPressedRepeat(int32_t code, float delay, float interval) override;
    bool IsHeld(int32_t code, float seconds) override;
    kxString GetKeyName(int32_t code) override;
    void PushTextTarget(kxTextTarget* target) override;
    void RemoveTextTarget(kxTextTarget* target) override;
    const float* GetMouseMotion() override { return m_mouse.motion; }
    const int32_t* GetMousePosition() override { return m_mouse.position; }
    void SetMousePosition(int32_t x, int32_t y) override;
    int32_t GetJoystickCount() override { return static_cast<int32_t>(m_joysticks.size()); }
    kxForceEffect* CreateForceEffect(int32_t joystick, const kxString& fileName) override;
    bool GetJoystickInfo(int32_t joystick, kxString& name, int32_t& productId, int32_t& instanceId) override;
    const float* GetJoystickState(int32_t joystick) override;
    float GetJoystickAxis(int32_t joystick, int32_t slider) override;
    void TypeChar(char16_t character) override;

    // --- Feeding: what arrives between two updates ---
    void PostKey(int32_t dik, bool down);
    // A key press or release that happened at the time (seconds on the clock BeginFrame is given).
    // Once a device gives its frames' times, the updates of a frame hand out its key events at
    // the times they happened: the game reads the keys at every tick of a frame, and at a few
    // frames a second a key held for a third of a second is held for a third of a second of
    // ticks, not for none or for a whole frame. An update advances the input time by its step,
    // but not past the frame's start time; events the frame's updates did not reach come with the
    // next frame's first update. Keys posted without a time come with the next update.
    void PostKeyAt(int32_t dik, bool down, double seconds);
    // The device's events up to now have been posted: the updates that follow, until the next
    // frame, stand for the time from the last frame's start to now.
    void BeginFrame(double now);
    void PostMouseButton(int32_t button, bool down);
    void PostMouseMotion(int32_t dx, int32_t dy);
    // DirectInput wheel units: +120 per notch turned away from the user (the motion's wheel
    // value is its negation).
    void PostMouseWheel(int32_t delta);
    // Windowed: the cursor in client coordinates, and whether it is over the window at all.
    void PostCursor(int32_t x, int32_t y);
    void SetCursorInWindow(bool inWindow) { m_cursorInWindow = inWindow; }
    void PostJoystickButton(int32_t joystick, int32_t button, bool down);
    // Device units -1000..1000; valid = false when the device could not be read this time.
    void SetJoystickValues(int32_t joystick, const int32_t axes[3], const int32_t sliders[2], bool valid = true);
    // Foreground behaviour: while a device is lost its queued events are dropped and its next
    // update clears every held state, as when the window loses the focus.
    void SetKeyboardLost(bool lost) { m_keyboard.lost = lost; }
    void SetMouseLost(bool lost) { m_mouse.lost = lost; }

    // The language the key names come from (the engine's, handed in at start-up); while none is
    // set, every name is the missing-text placeholder.
    void SetLanguage(kxLanguage* language) { m_language = language; }

    bool IsMouseInside() const { return m_mouseInside; }
    bool IsFullScreen() const { return m_fullScreen; }
    kxWindow* GetWindow() const { return m_window; }
    int32_t GetKeyboardRepeatKey() const { return m_keyboard.repeatCode; }
    float GetKeyboardRepeatTime() const { return m_keyboard.repeatTime; }
    const std::vector<kxTextTarget*>& GetTextTargets() const { return m_keyboard.textTargets; }

protected:
    // Backend hooks. OpenDevices runs inside Init after the window is kept; it sizes the joystick
    // list once with SetJoystickCount. ReleaseDevices undoes it (also from the destructor of the
    // backend, which must call ReleaseAll itself because this destructor cannot reach it).
    virtual void OpenDevices(bool fullScreen) = 0;
    virtual void ReleaseDevices() {}
    // Called at the start of each joystick's update: read the axes (SetJoystickValues).
    virtual void PollJoystick(int32_t joystick) { (void)joystick; }
    // The keyboard's own name for a key; false when it has none.
    virtual bool KeyboardName(int32_t dik, kxString& name);
    // Name and the two 16-byte GUIDs of a joystick; false when they cannot be read.
    virtual bool JoystickDescription(int32_t joystick, kxString& name, std::array<uint8_t, 16>& productGuid,
                                     std::array<uint8_t, 16>& instanceGuid);
    // The joystick's force-feedback device, or null when it has none.
    virtual std::shared_ptr<kxHapticDevice> JoystickHaptics(int32_t joystick);

    void SetJoystickCount(int32_t count);
    // Destructor steps: devices released, joysticks gone, keyboard and mouse back to their
    // construction state.
    void ReleaseAll();

private:
    struct RepeatState
    {
        int32_t repeatCode = -1;
        float repeatTime = 0.0f;
    };

    struct Keyboard : RepeatState
    {
        uint8_t keys[256] = {};
        std::array<kxInputRecord, kKeyboardBufferSize> events{};
        uint32_t eventCount = 0;
        std::deque<kxInputRecord> queued;
        std::deque<double> queuedAt; // the time of each queued record; kUntimed for none
        bool lost = false;
        std::vector<kxTextTarget*> textTargets; // newest first
    };

    struct Mouse : RepeatState
    {
        float motion[3] = {};
        uint8_t buttons[kMouseButtons] = {};
        std::array<kxInputRecord, kMouseBufferSize> events{};
        uint32_t eventCount = 0;
        int32_t position[2] = {};
        std::deque<kxInputRecord> queued;
        bool lost = false;
    };

    struct Joystick : RepeatState
    {
        float axes[3] = {};
        float sliders[2] = {};
        uint8_t buttons[kJoystickButtonCount] = {};
        std::array<kxInputRecord, kJoystickBufferSize> events{};
        uint32_t eventCount = 0;
        std::deque<kxInputRecord> queued;
        int32_t deviceAxes[3] = {};
        int32_t deviceSliders[2] = {};
        bool valid = false;
    };

    void UpdateKeyboard(float elapsed);
    void UpdateMouse(float elapsed);
    void UpdateJoystick(int32_t index, float elapsed);
    // The press/release rules shared by keys and buttons.
    static void ApplyButton(RepeatState& repeat, uint8_t& state, int32_t code, bool pressed);
    template <size_t N>
    static uint32_t TakeQueued(std::deque<kxInputRecord>& queued, std::array<kxInputRecord, N>& events);
    static void Queue(std::deque<kxInputRecord>& queued, uint32_t offset, uint32_t data);

    // The device buffer, record offset and repeat state behind a button code; false when the
    // code names no button.
    struct ButtonSource
    {
        const kxInputRecord* events = nullptr;
        uint32_t eventCount = 0;
        uint32_t offset = 0;
        uint8_t* state = nullptr;
        RepeatState* repeat = nullptr;
        const std::deque<kxInputRecord>* queued = nullptr; // what the next updates bring
    };
    bool FindButton(int32_t code, ButtonSource& source);
    // Whether a release of the button has arrived and waits for a later update.
    static bool ReleaseWaits(const ButtonSource& source);
    int32_t CountRecords(int32_t code, bool pressed);
    kxString Text(int32_t key);

    bool m_mouseInside = true;
    bool m_initialised = false;
    bool m_fullScreen = false;
    kxWindow* m_window = nullptr;
    Keyboard m_keyboard;
    // The time the key events are handed out up to, and the start of the current frame; before
    // the first frame every event is due at once.
    double m_inputTime = kUntimedFrames;
    double m_frameStart = kUntimedFrames;
    Mouse m_mouse;
    std::vector<Joystick> m_joysticks; // sized once per Init
    int32_t m_cursor[2] = {};
    int32_t m_clientPointer[2] = {}; // in client pixels, before the picture's scale
    bool m_cursorInWindow = true;
    kxLanguage* m_language = nullptr;
};
