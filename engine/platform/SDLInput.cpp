/*
 * Feeds SDL's keyboard, mouse and joysticks into the buffered input device. OpenDevices makes this
 * object the active one and fills m_sticks, whose index is the joystick number in the methods
 * below; ReleaseDevices undoes both. Keys, mouse and joystick buttons arrive as events through
 * HandleEvent, while PollJoystick reads axes on request. Events name a stick by SDL's instance id,
 * which StickIndex turns back into the index.
 */
#include "engine/platform/SDLInput.h"

#include "engine/core/Log.h"
#include "engine/input/KeyCodes.h"
#include "engine/platform/Platform.h"
#include "engine/platform/SDLHaptics.h"
#include "engine/platform/SDLKeyCodes.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace
{
// Set by OpenDevices. ReleaseDevices clears it only while it still points to the releasing object,
// so letting go of an older device doesn't unset a newer one.
kxSDLInput* g_activeInput = nullptr;

void PutUInt32(std::array<uint8_t, 16>& guid, size_t at, uint32_t value)
{
    // Lowest byte first, whatever the machine's byte order.
    for (size_t i = 0; i < 4; ++i)
        guid[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// DirectInput's product GUID of a USB device: {PIDVID-0000-0000-0000-504944564944}.
std::array<uint8_t, 16> ProductGuid(uint16_t vendor, uint16_t product, const SDL_JoystickGUID& sdlGuid)
{
    std::array<uint8_t, 16> guid{};
    if (vendor == 0 && product == 0)
    {
        // No USB ids (a virtual or Bluetooth device without them): SDL's own GUID is stable too.
        std::copy(sdlGuid.data, sdlGuid.data + 16, guid.begin());
        return guid;
    }
    // Vendor 0x1234 and product 0x5678 make 0x56781234, stored as 34 12 78 56. The cast keeps the
    // shift unsigned. Bytes 4 to 7 stay zero here; InstanceGuid writes its rank and mark there.
    PutUInt32(guid, 0, static_cast<uint32_t>(product) << 16 | vendor);
    const uint8_t tail[8] = {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'};
    std::copy(tail, tail + 8, guid.begin() + 8);
    return guid;
}

// The instance GUID: the product GUID marked as an instance and numbered by the device's rank
// among identical devices, so two equal pads differ and each keeps its id from run to run.
std::array<uint8_t, 16> InstanceGuid(const std::array<uint8_t, 16>& product, int rank)
{
    std::array<uint8_t, 16> guid = product;
    // The rank is split low byte first: 258 is stored as 2, 1.
    guid[4] = static_cast<uint8_t>(rank);
    guid[5] = static_cast<uint8_t>(rank >> 8);
    guid[6] = 'K';
    guid[7] = 'X';
    return guid;
}
} // namespace

std::unique_ptr<kxInput> CreateSDLInput(kxLanguage* language)
{
    auto input = std::make_unique<kxSDLInput>();
    input->SetLanguage(language);
    return input;
}

kxSDLInput::kxSDLInput() = default;

kxSDLInput::~kxSDLInput()
{
    // Must run here: in the base destructor, virtual calls no longer reach this class and m_sticks
    // is already gone.
    ReleaseAll();
}

kxSDLInput* kxSDLInput::Active()
{
    return g_activeInput;
}

// Keyboard and mouse need no opening of their own, so a failing joystick subsystem only leaves the
// device without sticks.
void kxSDLInput::OpenDevices(bool fullScreen)
{
    g_activeInput = this;
    kxLog::Verbose("ENGINE: Keyboard inited");
    if (fullScreen)
        m_relativeMouse = SDL_SetRelativeMouseMode(SDL_TRUE) == 0;
    kxLog::Verbose("ENGINE: Mouse inited");

    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
    {
        kxLog::Verbose("ENGINE: No joysticks (%hs)", SDL_GetError());
        return;
    }
    m_joystickSystem = true;
    // Opened once for the process: effects may keep a haptic device beyond this device's life.
    static const bool hapticSystem = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
    // The static initialises the subsystem on the first call only; later calls reuse its result,
    // and ReleaseDevices never quits it.
    m_hapticSystem = hapticSystem;

    const int count = SDL_NumJoysticks();
    for (int device = 0; device < count; ++device)
    {
        SDL_Joystick* joystick = SDL_JoystickOpen(device);
        // A stick that can't be opened leaves no gap, so indices in m_sticks may differ from SDL's
        // device numbers: if device 0 fails, device 1 becomes joystick 0.
        if (!joystick)
            continue;
        Stick stick;
        stick.joystick = joystick;
        stick.id = SDL_JoystickInstanceID(joystick);
        stick.name = kxString::FromUtf8(SDL_JoystickName(joystick) ? SDL_JoystickName(joystick) : "");
        stick.productGuid = ProductGuid(SDL_JoystickGetVendor(joystick), SDL_JoystickGetProduct(joystick),
                                        SDL_JoystickGetGUID(joystick));
        // Counts equal devices already in the list, so the first of two identical pads gets rank 0
        // and the second rank 1. This stick must not be in the list yet.
        const int rank = static_cast<int>(std::count_if(m_sticks.begin(), m_sticks.end(), [&](const Stick& other) {
            return other.productGuid == stick.productGuid;
        }));
        stick.instanceGuid = InstanceGuid(stick.productGuid, rank);
        m_sticks.push_back(std::move(stick));
    }
    SetJoystickCount(static_cast<int32_t>(m_sticks.size()));

    for (size_t index = 0; index < m_sticks.size(); ++index)
    {
        Stick& stick = m_sticks[index];
        kxLog::Verbose("ENGINE: Setting up joystick %d", static_cast<int>(index));
        if (m_hapticSystem && SDL_JoystickIsHaptic(stick.joystick) == SDL_TRUE)
        {
            // If opening fails, haptics stays null and the stick works without force feedback.
            // Otherwise the shared kxSDLHaptics owns the device and closes it with its last
            // reference.
            if (SDL_Haptic* haptic = SDL_HapticOpenFromJoystick(stick.joystick))
                stick.haptics = std::make_shared<kxSDLHaptics>(haptic);
        }
        kxLog::Verbose("ENGINE: Joystick %d set up", static_cast<int>(index));
    }
}

void kxSDLInput::ReleaseDevices()
{
    if (g_activeInput == this)
        g_activeInput = nullptr;
    if (m_relativeMouse)
        SDL_SetRelativeMouseMode(SDL_FALSE);
    m_relativeMouse = false;
    // Effects still alive keep their haptic device open through their shared pointer.
    for (Stick& stick : m_sticks)
        SDL_JoystickClose(stick.joystick);
    m_sticks.clear();
    // SDL counts subsystem starts, so only a start that succeeded in OpenDevices is given back.
    if (m_joystickSystem)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    m_hapticSystem = false;
    m_joystickSystem = false;
}

// Gives -1 for a stick that isn't in the list, such as one plugged in after OpenDevices.
int32_t kxSDLInput::StickIndex(SDL_JoystickID id) const
{
    for (size_t index = 0; index < m_sticks.size(); ++index)
        if (m_sticks[index].id == id)
            return static_cast<int32_t>(index);
    return -1;
}

// SDL numbers the middle button 2 and the right one 3; here right is 1 and middle 2. SDL's 6 to 8
// become 5 to 7, so results run from 0 to 7, or -1 for any other button.
int32_t kxSDLInput::MouseButtonFromSDL(uint8_t button)
{
    switch (button)
    {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    case SDL_BUTTON_X2:
        return 4;
    default:
        return button >= 6 && button <= 8 ? button - 1 : -1;
    }
}

int32_t kxSDLInput::AxisFromSDL(int16_t value)
{
    // 16384 gives 500, and -32768 gives -1000.03, which rounds to -1000.
    return std::clamp(static_cast<int32_t>(std::lround(value * 1000.0 / 32767.0)), -1000, 1000);
}

void kxSDLInput::HandleEvent(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // The keyboard's own auto-repeat is not a press; IsPressedRepeat makes repeats.
        if (event.key.repeat == 0)
            PostKeyAt(DikFromScancode(event.key.keysym.scancode), event.type == SDL_KEYDOWN,
                      event.key.timestamp / 1000.0);
        break;
    case SDL_MOUSEMOTION:
        PostMouseMotion(event.motion.xrel, event.motion.yrel);
        PostCursor(event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // The position goes first, so the button change follows the cursor position of its own
        // event.
        PostCursor(event.button.x, event.button.y);
        PostMouseButton(MouseButtonFromSDL(event.button.button), event.type == SDL_MOUSEBUTTONDOWN);
        break;
    case SDL_MOUSEWHEEL: {
        const float notches =
            event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.preciseY : event.wheel.preciseY;
        // One notch counts 120, as in Windows wheel messages; a half notch from a fine wheel gives
        // 60. A flipped wheel has its sign turned back first.
        PostMouseWheel(static_cast<int32_t>(std::lround(notches * 120.0f)));
        break;
    }
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        PostJoystickButton(StickIndex(event.jbutton.which), event.jbutton.button, event.type == SDL_JOYBUTTONDOWN);
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event)
        {
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Keyboard and mouse are lost and regained together with the window's focus; joysticks
            // are not marked.
            SetKeyboardLost(true);
            SetMouseLost(true);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            SetKeyboardLost(false);
            SetMouseLost(false);
            break;
        case SDL_WINDOWEVENT_ENTER:
            SetCursorInWindow(true);
            break;
        case SDL_WINDOWEVENT_LEAVE:
            SetCursorInWindow(false);
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

// SDL axes 0 to 2 become the axes, 3 and 4 the sliders. A stick with two axes leaves the rest at
// 0, and a detached one reports all zeros with attached false. The values are those of SDL's last
// joystick update, as nothing here asks for a new one.
void kxSDLInput::PollJoystick(int32_t joystick)
{
    if (joystick < 0 || joystick >= static_cast<int32_t>(m_sticks.size()))
        return;
    SDL_Joystick* device = m_sticks[static_cast<size_t>(joystick)].joystick;
    int32_t axes[3] = {};
    int32_t sliders[2] = {};
    const bool attached = SDL_JoystickGetAttached(device) == SDL_TRUE;
    if (attached)
    {
        const int count = SDL_JoystickNumAxes(device);
        for (int axis = 0; axis < 3 && axis < count; ++axis)
            axes[axis] = AxisFromSDL(SDL_JoystickGetAxis(device, axis));
        for (int slider = 0; slider < 2 && slider + 3 < count; ++slider)
            sliders[slider] = AxisFromSDL(SDL_JoystickGetAxis(device, slider + 3));
    }
    SetJoystickValues(joystick, axes, sliders, attached);
}

bool kxSDLInput::KeyboardName(int32_t dik, kxString& name)
{
    // Character keys take the character the current layout puts on them (Q reads "A" on a
    // French keyboard); the others the standard name.
    const SDL_Scancode scancode = ScancodeFromDik(dik);
    if (scancode != SDL_SCANCODE_UNKNOWN)
    {
        const SDL_Keycode key = SDL_GetKeyFromScancode(scancode);
        // Printable ASCII without the space. Space, control keys and letters beyond ASCII, such as
        // an accented e (233), take the standard name below.
        if (key > 32 && key < 127)
        {
            const char* text = SDL_GetKeyName(key);
            if (text && *text)
            {
                name = kxString::FromUtf8(text);
                return true;
            }
        }
    }
    return kxBufferedInput::KeyboardName(dik, name);
}

bool kxSDLInput::JoystickDescription(int32_t joystick, kxString& name, std::array<uint8_t, 16>& productGuid,
                                     std::array<uint8_t, 16>& instanceGuid)
{
    // On false the three outputs are left untouched.
    if (joystick < 0 || joystick >= static_cast<int32_t>(m_sticks.size()))
        return false;
    const Stick& stick = m_sticks[static_cast<size_t>(joystick)];
    name = stick.name;
    productGuid = stick.productGuid;
    instanceGuid = stick.instanceGuid;
    return true;
}

std::shared_ptr<kxHapticDevice> kxSDLInput::JoystickHaptics(int32_t joystick)
{
    if (joystick < 0 || joystick >= static_cast<int32_t>(m_sticks.size()))
        return nullptr;
    // Null also for a stick without force feedback. The returned copy shares ownership, so the
    // haptic device can outlive its entry in m_sticks.
    return m_sticks[static_cast<size_t>(joystick)].haptics;
}
