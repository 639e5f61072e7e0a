/*
 * Gathers input as small records and turns them, one Update at a time, into button states, pointer
 * motion and press counts. The Post functions append to a queue per device; Update moves a batch
 * into that device's events array and runs ApplyButton over the button records. Queries then look
 * at this batch and the states, so their answers about presses hold until the next Update.
 * FindButton gives the queries one view of keyboard, mouse and joystick buttons. Key records also
 * carry a time, and BeginFrame has to come before the frame's updates for them to be spread over
 * the frame's ticks.
 */
#include "engine/input/BufferedInput.h"

#include "engine/Window.h"
#include "engine/core/Format.h"
#include "engine/core/TypeRecord.h"
#include "engine/files/Language.h"
#include "engine/input/ForceEffect.h"
#include "engine/input/KeyCodes.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>

namespace
{
// Set in a button record's data for a press and clear for a release. Motion and wheel records hold
// a signed amount in the same field, so the offset has to be looked at before this bit means
// anything.
constexpr uint32_t kPressedBit = 0x80;

// Language texts of the key names.
constexpr int32_t kTextNoKey = 32768;
constexpr int32_t kTextKey = 32769;
// The sum runs from 32770 for code 255 to 32783 for code 268, just below kTextJoystick.
constexpr int32_t kTextMouseBase = 32515; // + code 255..268
constexpr int32_t kTextJoystick = 32784;
constexpr int32_t kTextJoystickButton = 32791;
constexpr int32_t kTextJoystickAxisBase = 32657;   // + b 128..133
constexpr int32_t kTextJoystickSliderBase = 32653; // + b 134..137 (the axis texts again)

bool IsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
} // namespace

// Folds the 16 bytes in order, the top byte of the running value choosing the table entry each
// time, so the same bytes in another order generally give another id. The ids depend on the type
// hash table: changing that table changes the id of a device. The result may be negative, since
// the top bit becomes the sign.
int32_t JoystickIdFromGuid(const std::array<uint8_t, 16>& guid)
{
    uint32_t crc = 0;
    for (uint8_t byte : guid)
        crc = (crc << 8) ^ kxTypeHashDetail::kTable[(byte ^ (crc >> 24)) & 0xFFu];
    return static_cast<int32_t>(crc ^ 16u);
}

kxBufferedInput::kxBufferedInput() = default;

kxBufferedInput::~kxBufferedInput() = default;

void kxBufferedInput::Init(kxWindow* window, bool fullScreen)
{
    // A repeated Init starts from empty devices. OpenDevices comes last, once the new window and
    // screen mode are stored.
    if (m_initialised)
        ReleaseAll();
    m_window = window;
    m_fullScreen = fullScreen;
    m_initialised = true;
    OpenDevices(fullScreen);
}

// The devices are released while their entries still exist. Resetting the keyboard drops its
// queue, its states and also the list of text targets, so a target pushed earlier must be pushed
// again to receive typing.
void kxBufferedInput::ReleaseAll()
{
    ReleaseDevices();
    m_joysticks.clear();
    m_keyboard = Keyboard{};
    m_mouse = Mouse{};
}

void kxBufferedInput::SetJoystickCount(int32_t count)
{
    // Every entry is replaced, so sticks that were already there lose their queue, states and
    // values too. A negative count gives none.
    m_joysticks.assign(static_cast<size_t>(std::max(count, 0)), Joystick{});
}

// --- Feeding ---

void kxBufferedInput::Queue(std::deque<kxInputRecord>& queued, uint32_t offset, uint32_t data)
{
    // A full queue drops the newest record and keeps the older ones in their order.
    if (queued.size() < kMaxQueued)
        queued.push_back({offset, data});
}

void kxBufferedInput::PostKey(int32_t dik, bool down)
{
    PostKeyAt(dik, down, kUntimed);
}

void kxBufferedInput::PostKeyAt(int32_t dik, bool down, double seconds)
{
    // The queue's limit is tested here as well, because Queue drops a record silently. Its time
    // would still be appended, and from then on queuedAt and queued would no longer match index by
    // index, as UpdateKeyboard needs.
    if (dik <= 0 || dik >= kxKey::FirstMouseButton || m_keyboard.lost || m_keyboard.queued.size() >= kMaxQueued)
        return;
    Queue(m_keyboard.queued, static_cast<uint32_t>(dik), down ? kPressedBit : 0);
    m_keyboard.queuedAt.push_back(seconds);
}

// The updates of a frame walk through the time between the previous frame's start and this one's.
// With frames starting at 1.00 and 1.05, input time begins at 1.00, and steps of 0.02 take it to
// 1.02, 1.04 and then 1.05, where it stops. On the first call both times are the same.
void kxBufferedInput::BeginFrame(double now)
{
    // Whatever the last frame's updates did not reach is due at once; the time runs on from the
    // last frame's start.
    m_inputTime = m_frameStart == kUntimedFrames ? now : m_frameStart;
    m_frameStart = now;
}

void kxBufferedInput::PostMouseButton(int32_t button, bool down)
{
    if (button < 0 || button >= kMouseButtons || m_mouse.lost)
        return;
    Queue(m_mouse.queued, kMouseButtonOffset + static_cast<uint32_t>(button), down ? kPressedBit : 0);
}

void kxBufferedInput::PostMouseMotion(int32_t dx, int32_t dy)
{
    if (m_mouse.lost)
        return;
    // A negative amount is stored as its unsigned bit pattern and cast back in UpdateMouse. Each
    // axis is its own record, and a zero movement takes no place in the queue.
    if (dx != 0)
        Queue(m_mouse.queued, kMouseXOffset, static_cast<uint32_t>(dx));
    if (dy != 0)
        Queue(m_mouse.queued, kMouseYOffset, static_cast<uint32_t>(dy));
}

void kxBufferedInput::PostMouseWheel(int32_t delta)
{
    if (delta != 0 && !m_mouse.lost)
        Queue(m_mouse.queued, kMouseWheelOffset, static_cast<uint32_t>(delta));
}

// Only the latest place is kept. UpdateMouse uses it in windowed mode; in full screen the pointer
// follows the motion records instead.
void kxBufferedInput::PostCursor(int32_t x, int32_t y)
{
    m_cursor[0] = x;
    m_cursor[1] = y;
}

void kxBufferedInput::PostJoystickButton(int32_t joystick, int32_t button, bool down)
{
    if (joystick < 0 || joystick >= GetJoystickCount() || button < 0 || button >= kJoystickButtonCount)
        return;
    Joystick& stick = m_joysticks[static_cast<size_t>(joystick)];
    Queue(stick.queued, kJoystickButtonOffset + static_cast<uint32_t>(button), down ? kPressedBit : 0);
}

void kxBufferedInput::SetJoystickValues(int32_t joystick, const int32_t axes[3], const int32_t sliders[2], bool valid)
{
    if (joystick < 0 || joystick >= GetJoystickCount())
        return;
    Joystick& stick = m_joysticks[static_cast<size_t>(joystick)];
    // The values wait here unscaled until UpdateJoystick reads them, so of several calls before an
    // update only the last one counts.
    std::copy(axes, axes + 3, stick.deviceAxes);
    std::copy(sliders, sliders + 2, stick.deviceSliders);
    stick.valid = valid;
}

// --- Update ---

template <size_t N>
uint32_t kxBufferedInput::TakeQueued(std::deque<kxInputRecord>& queued, std::array<kxInputRecord, N>& events)
{
    // The oldest records go first and the rest wait: with N at 4 and 6 records queued, 4 move now
    // and 2 stay for the next update.
    const size_t count = std::min(queued.size(), N);
    std::copy(queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(count), events.begin());
    queued.erase(queued.begin(), queued.begin() + static_cast<std::ptrdiff_t>(count));
    return static_cast<uint32_t>(count);
}

// Keeps the button's state and the device's single repeat key in step. Callers add the elapsed
// time to repeatTime first, so a zero found here means that an earlier press of this update has
// already restarted it. When A and B go down in one update both states become 1, but A is the
// repeat key. Releasing another key leaves the repeat running.
void kxBufferedInput::ApplyButton(RepeatState& repeat, uint8_t& state, int32_t code, bool pressed)
{
    if (pressed)
    {
        state = 1;
        // Only the first press of an update restarts the repeat time, so it becomes the repeat key.
        if (repeat.repeatTime != 0.0f)
        {
            repeat.repeatCode = code;
            repeat.repeatTime = 0.0f;
        }
    }
    else
    {
        state = 0;
        if (repeat.repeatCode == code)
            repeat.repeatCode = -1;
    }
}

void kxBufferedInput::Update(float frameTime)
{
    // Once the device gives its frames' times, the input time moves on by the step, but not past
    // the frame's start, and the repeat clocks run with it: a game that runs on under a menu
    // updates the devices at each of its ticks after the engine's own step for the menu has, and
    // a key held for a fifth of a second must not count as held for twice that.
    float elapsed = frameTime;
    if (m_frameStart != kUntimedFrames)
    {
        const double before = m_inputTime;
        // With input time at 1.04, a frame start of 1.05 and a step of 0.02, the time stops at
        // 1.05 and only 0.01 counts as elapsed. Further updates in that frame add nothing to the
        // repeat clocks.
        m_inputTime = std::min(m_inputTime + frameTime, m_frameStart);
        elapsed = static_cast<float>(std::max(m_inputTime - before, 0.0));
    }
    UpdateKeyboard(elapsed);
    UpdateMouse(elapsed);
    for (int32_t index = 0; index < GetJoystickCount(); ++index)
        UpdateJoystick(index, elapsed);
}

void kxBufferedInput::UpdateKeyboard(float elapsed)
{
    Keyboard& keyboard = m_keyboard;
    if (keyboard.lost)
    {
        // Records and their times are dropped together. The repeat fields need no reset, since the
        // repeat queries stop at a state of 0.
        std::memset(keyboard.keys, 0, sizeof(keyboard.keys));
        keyboard.eventCount = 0;
        keyboard.queued.clear();
        keyboard.queuedAt.clear();
        return;
    }
    // The events up to the input time, at most a buffer's worth.
    // A second press of a key already pressed in this update waits for the next one: the window
    // system's events come at each pump, so at a low frame rate two quick taps arrive together,
    // and each must count as a press of its own.
    std::bitset<256> pressed;
    // Counts the records at the head of the queue that can be taken now. The loop ends at the
    // first one that has to wait, so later records cannot overtake it.
    size_t due = 0;
    while (due < keyboard.queued.size() && due < keyboard.events.size() && keyboard.queuedAt[due] <= m_inputTime)
    {
        const kxInputRecord& record = keyboard.queued[due];
        if ((record.data & kPressedBit) != 0)
        {
            // For a queue of press, release, press, release of one key, this update takes the
            // first two records and the next one starts at the second press. PostKeyAt's range
            // check bounds the offset used as an index here and in keys.
            if (pressed.test(record.offset))
                break;
            pressed.set(record.offset);
        }
        ++due;
    }
    std::copy(keyboard.queued.begin(), keyboard.queued.begin() + static_cast<std::ptrdiff_t>(due),
              keyboard.events.begin());
    keyboard.queued.erase(keyboard.queued.begin(), keyboard.queued.begin() + static_cast<std::ptrdiff_t>(due));
    // The same number is erased from both queues, which keeps each time beside its record.
    keyboard.queuedAt.erase(keyboard.queuedAt.begin(), keyboard.queuedAt.begin() + static_cast<std::ptrdiff_t>(due));
    keyboard.eventCount = static_cast<uint32_t>(due);
    // The time is added before the records are applied, because ApplyButton takes a zero to mean
    // that the repeat was already restarted in this update.
    keyboard.repeatTime += elapsed;
    for (uint32_t i = 0; i < keyboard.eventCount; ++i)
    {
        const kxInputRecord& record = keyboard.events[i];
        ApplyButton(keyboard, keyboard.keys[record.offset], static_cast<int32_t>(record.offset),
                    (record.data & kPressedBit) != 0);
    }
}

void kxBufferedInput::UpdateMouse(float elapsed)
{
    Mouse& mouse = m_mouse;
    if (mouse.lost)
    {
        // A lost mouse does not return early: with no events the motion comes out as 0, and the
        // pointer is still worked out below.
        mouse.eventCount = 0;
        mouse.queued.clear();
        std::memset(mouse.buttons, 0, sizeof(mouse.buttons));
    }
    else
    {
        mouse.eventCount = TakeQueued(mouse.queued, mouse.events);
    }
    mouse.repeatTime += elapsed;

    // The sums are 64 bits wide so that a batch of large amounts cannot overflow them.
    int64_t sums[3] = {};
    for (uint32_t i = 0; i < mouse.eventCount; ++i)
    {
        const kxInputRecord& record = mouse.events[i];
        const int32_t value = static_cast<int32_t>(record.data);
        if (record.offset == kMouseXOffset)
        {
            sums[0] += value;
        }
        else if (record.offset == kMouseYOffset)
        {
            sums[1] += value;
        }
        else if (record.offset == kMouseWheelOffset)
        {
            // The wheel's sign is turned round: a posted delta of 120 appears as -120 in
            // motion[2].
            sums[2] -= value;
        }
        else if (record.offset >= kMouseButtonOffset && record.offset < kMouseButtonOffset + kMouseButtons)
        {
            const int32_t button = static_cast<int32_t>(record.offset - kMouseButtonOffset);
            // The code given to ApplyButton must be the one callers query with, because the repeat
            // queries compare it with repeatCode.
            ApplyButton(mouse, mouse.buttons[button], kxKey::FirstMouseButton + button,
                        (record.data & kPressedBit) != 0);
        }
    }
    for (int axis = 0; axis < 3; ++axis)
        mouse.motion[axis] = static_cast<float>(sums[axis]);

    const int32_t width = m_window ? m_window->clientWidth : 0;
    const int32_t height = m_window ? m_window->clientHeight : 0;
    if (m_fullScreen)
    {
        m_mouseInside = true;
        // In full screen the pointer moves on from its last place by the summed motion. The
        // addition is done in 64 bits and clamped before the cast back.
        m_clientPointer[0] = static_cast<int32_t>(std::clamp<int64_t>(m_clientPointer[0] + sums[0], INT32_MIN, INT32_MAX));
        m_clientPointer[1] = static_cast<int32_t>(std::clamp<int64_t>(m_clientPointer[1] + sums[1], INT32_MIN, INT32_MAX));
    }
    else
    {
        // In windowed mode the posted cursor decides the place, and the summed motion only feeds
        // mouse.motion.
        m_clientPointer[0] = m_cursor[0];
        m_clientPointer[1] = m_cursor[1];
        // Without a window there is no client area to leave.
        m_mouseInside =
            m_cursorInWindow &&
            (!m_window || (m_cursor[0] >= 0 && m_cursor[0] < width && m_cursor[1] >= 0 && m_cursor[1] < height));
    }
    if (m_window)
    {
        // With a client size of 0 the upper bound would be -1, below the lower one, which
        // std::clamp does not allow; the inner max keeps it at 0.
        m_clientPointer[0] = std::clamp(m_clientPointer[0], 0, std::max(width - 1, 0));
        m_clientPointer[1] = std::clamp(m_clientPointer[1], 0, std::max(height - 1, 0));
    }
    // These client pixels remain the answer when there is no window or no usable picture size.
    mouse.position[0] = m_clientPointer[0];
    mouse.position[1] = m_clientPointer[1];
    // The pointer counts in the picture's pixels, wherever and however large the picture shows.
    if (m_window && m_window->pictureWidth > 0 && m_window->pictureHeight > 0 && width > 0 && height > 0)
    {
        const kxPicturePlacement picture = FitPicture(m_window->pictureWidth, m_window->pictureHeight, width, height);
        const auto map = [](int32_t client, float origin, float size, int32_t pixels) {
            // The centre of the client pixel is mapped. For a picture 800 wide shown 1600 wide
            // from the left edge, client 801 gives 801.5 * 800 / 1600 = 400.75, so pixel 400. A
            // pointer beside the picture falls below 0 or past the last pixel and is clamped to
            // the nearest edge.
            const float at = (static_cast<float>(client) + 0.5f - origin) * static_cast<float>(pixels) / size;
            return std::clamp(static_cast<int32_t>(std::floor(at)), 0, pixels - 1);
        };
        mouse.position[0] = map(m_clientPointer[0], picture.left, picture.width, m_window->pictureWidth);
        mouse.position[1] = map(m_clientPointer[1], picture.top, picture.height, m_window->pictureHeight);
    }
    // This comes after the records were applied, so a press made outside the window leaves no
    // trace and a held button counts as up once the pointer leaves. Motion and position are kept.
    if (!m_mouseInside)
    {
        mouse.eventCount = 0;
        std::memset(mouse.buttons, 0, sizeof(mouse.buttons));
    }
}

void kxBufferedInput::UpdateJoystick(int32_t index, float elapsed)
{
    // Polling comes before the reference is taken and the values are read, so what it stores takes
    // effect in this same update.
    PollJoystick(index);
    Joystick& stick = m_joysticks[static_cast<size_t>(index)];
    stick.repeatTime += elapsed;
    if (stick.valid)
    {
        // Device values are in thousandths: 1000 becomes 1.0 and -250 becomes -0.25.
        for (int axis = 0; axis < 3; ++axis)
            stick.axes[axis] = static_cast<float>(stick.deviceAxes[axis]) * 0.001f;
        for (int slider = 0; slider < 2; ++slider)
            stick.sliders[slider] = static_cast<float>(stick.deviceSliders[slider]) * 0.001f;
    }
    else
    {
        std::fill(stick.axes, stick.axes + 3, 0.0f);
    }

    if (!stick.valid)
    {
        // Clearing the queue keeps old presses from appearing once the stick is valid again.
        stick.eventCount = 0;
        stick.queued.clear();
        std::memset(stick.buttons, 0, sizeof(stick.buttons));
        return;
    }
    stick.eventCount = TakeQueued(stick.queued, stick.events);
    for (uint32_t i = 0; i < stick.eventCount; ++i)
    {
        const kxInputRecord& record = stick.events[i];
        // An offset below the first button would give a negative index into buttons.
        if (record.offset < kJoystickButtonOffset)
            continue;
        const int32_t button = static_cast<int32_t>(record.offset - kJoystickButtonOffset);
        ApplyButton(stick, stick.buttons[button], kxKey::JoystickCode(index, button), (record.data & kPressedBit) != 0);
    }
}

// --- Queries ---

bool kxBufferedInput::FindButton(int32_t code, ButtonSource& source)
{
    // The source points into the device's own arrays, so it is meant for use at once: an update
    // changes what it shows, and replacing the joystick list would leave it dangling.
    const kxKeyCodeParts parts = SplitKeyCode(code);
    switch (parts.kind)
    {
    case kxKeyKind::Keyboard:
        source = {m_keyboard.events.data(), m_keyboard.eventCount, static_cast<uint32_t>(parts.index),
                  &m_keyboard.keys[parts.index], &m_keyboard, &m_keyboard.queued};
        return true;
    case kxKeyKind::MouseButton:
        source = {m_mouse.events.data(), m_mouse.eventCount, kMouseButtonOffset + static_cast<uint32_t>(parts.index),
                  &m_mouse.buttons[parts.index], &m_mouse, &m_mouse.queued};
        return true;
    case kxKeyKind::JoystickButton: {
        // A code may name a stick that is not present. The queries then treat the button as up and
        // never pressed.
        if (parts.device >= GetJoystickCount())
            return false;
        Joystick& stick = m_joysticks[static_cast<size_t>(parts.device)];
        source = {stick.events.data(), stick.eventCount, kJoystickButtonOffset + static_cast<uint32_t>(parts.index),
                  &stick.buttons[parts.index], &stick, &stick.queued};
        return true;
    }
    // Axes and the empty code have no pressed state, so they are not found either.
    default:
        return false;
    }
}

// Looks only at records that no update has taken yet. IsPressedRepeat uses it to stop repeating a
// key whose release has arrived but is not yet due.
bool kxBufferedInput::ReleaseWaits(const ButtonSource& source)
{
    return source.queued != nullptr &&
           std::any_of(source.queued->begin(), source.queued->end(), [&source](const kxInputRecord& record) {
               return record.offset == source.offset && (record.data & kPressedBit) == 0;
           });
}

// Counts within the last update's batch only, so a press and release taken together show up in
// both counts even though the state has ended at up.
int32_t kxBufferedInput::CountRecords(int32_t code, bool pressed)
{
    ButtonSource source;
    if (!FindButton(code, source))
        return 0;
    int32_t count = 0;
    for (uint32_t i = 0; i < source.eventCount; ++i)
    {
        const kxInputRecord& record = source.events[i];
        if (record.offset == source.offset && ((record.data & kPressedBit) != 0) == pressed)
            ++count;
    }
    return count;
}

bool kxBufferedInput::WasPressed(int32_t code)
{
    return CountRecords(code, true) > 0;
}

// For a keyboard key this is at most 1, because UpdateKeyboard leaves a second press for the next
// update. Mouse and joystick buttons can reach higher counts.
int32_t kxBufferedInput::PressCount(int32_t code)
{
    return CountRecords(code, true);
}

bool kxBufferedInput::WasReleased(int32_t code)
{
    return CountRecords(code, false) > 0;
}

// Tells the state after the whole batch. A tap that began and ended within one update is not down
// here, though WasPressed sees it.
bool kxBufferedInput::IsDown(int32_t code)
{
    ButtonSource source;
    return FindButton(code, source) && *source.state != 0;
}

// True on the press and then at each repeat. With delay 0.5 and interval 0.1, a hold of 0.53 is
// only 0.03 past the delay and answers false, while 0.62 answers true and sets the clock back to
// 0.52. The call therefore changes state: asking again in the same update with the same values
// gives false.
bool kxBufferedInput::IsPressedRepeat(int32_t code, float delay, float interval)
{
    if (WasPressed(code))
        return true;
    ButtonSource source;
    if (!FindButton(code, source) || *source.state == 0)
        return false;
    RepeatState& repeat = *source.repeat;
    // The window system's events carry the time they were read at: when a tap's press and
    // release are read at two pumps a long frame apart, the key looks held for that frame, and
    // its release waits in the queue for the updates of that time. The key is already up.
    if (repeat.repeatCode != code || ReleaseWaits(source))
        return false;
    const float held = repeat.repeatTime;
    if (!(held > 0.0f && held >= delay))
        return false;
    const float past = held - delay;
    if (past == 0.0f)
        return true;
    // An interval of 0 or less would never finish reducing; it repeats on every update instead.
    if (!(interval > 0.0f))
        return true;
    if (past < interval)
        return false;
    // The remainder keeps the rhythm but drops repeats that were missed: with the same delay and
    // interval, a hold of 0.85 gives one repeat and leaves 0.55, not three repeats in a row.
    repeat.repeatTime = delay + std::fmod(past, interval);
    return true;
}

// True in the update of the press, then false until the hold reaches seconds. Only the device's
// repeat key can count as held, so pressing a second key ends this for the first. It reads the
// clock that IsPressedRepeat sets back, so using both on one key shortens the hold seen here.
bool kxBufferedInput::IsHeld(int32_t code, float seconds)
{
    if (WasPressed(code))
        return true;
    ButtonSource source;
    if (!FindButton(code, source) || *source.state == 0)
        return false;
    const RepeatState& repeat = *source.repeat;
    return repeat.repeatCode == code && repeat.repeatTime > 0.0f && repeat.repeatTime >= seconds;
}

// --- Names ---

kxString kxBufferedInput::Text(int32_t key)
{
    if (!m_language)
        return kxLanguage().GetString(key); // no texts: the placeholder
    return m_language->GetString(key);
}

bool kxBufferedInput::KeyboardName(int32_t dik, kxString& name)
{
    const char* text = KeyboardKeyName(dik);
    if (!text)
        return false;
    name = kxString(text);
    return true;
}

kxString kxBufferedInput::GetKeyName(int32_t code)
{
    const kxKeyCodeParts parts = SplitKeyCode(code);
    switch (parts.kind)
    {
    case kxKeyKind::None:
        return Text(kTextNoKey);
    case kxKeyKind::Keyboard: {
        kxString name;
        // A key without a name falls back to the general key text and its number. KeyboardName
        // leaves name alone when it answers false.
        if (KeyboardName(code, name))
            return name;
        return FormatWide("%s %d", Text(kTextKey), code);
    }
    case kxKeyKind::MouseButton:
    case kxKeyKind::MouseAxis:
        return Text(kTextMouseBase + code);
    case kxKeyKind::JoystickButton:
        // Devices and buttons count from 0 in the code but from 1 in the text, so device 0 with
        // index 2 shows the numbers 1 and 3.
        return FormatWide("%s%d %s %d", Text(kTextJoystick), parts.device + 1, Text(kTextJoystickButton),
                          parts.index + 1);
    case kxKeyKind::JoystickAxis: {
        // Index 133 takes the axis base and gives 32790. Index 134 takes the slider base and gives
        // 32787, the same text as axis index 130.
        const int32_t key =
            parts.index < 134 ? kTextJoystickAxisBase + parts.index : kTextJoystickSliderBase + parts.index;
        return FormatWide("%s%d %s", Text(kTextJoystick), parts.device + 1, Text(key));
    }
    }
    return kxString();
}

// --- Text entry ---

void kxBufferedInput::PushTextTarget(kxTextTarget* target)
{
    // The newest target goes to the front and receives the typing; the one before it takes over
    // again when it is removed. Only the pointer is kept, so a target must be removed before it is
    // destroyed.
    if (target)
        m_keyboard.textTargets.insert(m_keyboard.textTargets.begin(), target);
}

void kxBufferedInput::RemoveTextTarget(kxTextTarget* target)
{
    auto& targets = m_keyboard.textTargets;
    auto found = std::find(targets.begin(), targets.end(), target);
    // One entry goes per call, so a target pushed twice needs two removals.
    if (found != targets.end())
        targets.erase(found);
}

// Character 8 is the backspace and removes from the end; any other is appended at the end,
// wherever the cursor stands. The cursor counts UTF-16 units, so a surrogate pair moves it by 2.
void kxBufferedInput::TypeChar(char16_t character)
{
    if (m_keyboard.textTargets.empty())
        return;
    kxTextTarget& target = *m_keyboard.textTargets.front();
    if (character != 8)
    {
        target.text += character;
        ++target.cursor;
        return;
    }
    int32_t removed = 1;
    int length = target.text.Length();
    if (length > 0)
    {
        // A character beyond the basic plane came as two units; it goes as one.
        if (length >= 2 && IsLowSurrogate(target.text[length - 1]) && IsHighSurrogate(target.text[length - 2]))
            removed = 2;
        length -= removed;
        target.text = target.text.Mid(0, length);
    }
    // On an empty text removed is still 1, and the lower bound keeps the cursor from going
    // negative.
    target.cursor = std::max(target.cursor - removed, 0);
    target.text = target.text.Mid(0, target.text.CLength());
}

// --- Mouse and joysticks ---

void kxBufferedInput::SetMousePosition(int32_t x, int32_t y)
{
    // The place is given in picture pixels, the unit of mouse.position, and the client pointer is
    // worked out from it below. In windowed mode the next update replaces both from the posted
    // cursor, so the new place lasts only in full screen.
    m_mouse.position[0] = x;
    m_mouse.position[1] = y;
    m_clientPointer[0] = x;
    m_clientPointer[1] = y;
    if (m_window && m_window->pictureWidth > 0 && m_window->pictureHeight > 0 && m_window->clientWidth > 0 &&
        m_window->clientHeight > 0)
    {
        const kxPicturePlacement picture =
            FitPicture(m_window->pictureWidth, m_window->pictureHeight, m_window->clientWidth, m_window->clientHeight);
        // The reverse of the mapping in UpdateMouse, again from the pixel's centre so that the
        // round trip returns to the same pixel: for a picture 800 wide shown 1600 wide from the
        // left edge, 400 gives 400.5 * 1600 / 800 = 801, which maps back to 400.
        m_clientPointer[0] = static_cast<int32_t>(
            std::floor(picture.left + (static_cast<float>(x) + 0.5f) * picture.width / float(m_window->pictureWidth)));
        m_clientPointer[1] = static_cast<int32_t>(
            std::floor(picture.top + (static_cast<float>(y) + 0.5f) * picture.height / float(m_window->pictureHeight)));
    }
}

// A joystick that does not exist still gets an effect object, with no device and no descriptions,
// so the result needs no null test. The object is allocated anew on each call and no pointer to it
// is kept here.
kxForceEffect* kxBufferedInput::CreateForceEffect(int32_t joystick, const kxString& fileName)
{
    if (joystick < 0 || joystick >= GetJoystickCount())
        return new kxHapticForceEffect(nullptr, std::vector<kxEffectDescription>{});
    return new kxHapticForceEffect(JoystickHaptics(joystick), fileName);
}

bool kxBufferedInput::JoystickDescription(int32_t, kxString&, std::array<uint8_t, 16>&, std::array<uint8_t, 16>&)
{
    // With this answer GetJoystickInfo fails too, even for a valid index.
    return false;
}

std::shared_ptr<kxHapticDevice> kxBufferedInput::JoystickHaptics(int32_t)
{
    return nullptr;
}

// The two ids are written only on success; on false the caller's values stay as they were.
bool kxBufferedInput::GetJoystickInfo(int32_t joystick, kxString& name, int32_t& productId, int32_t& instanceId)
{
    if (joystick < 0 || joystick >= GetJoystickCount())
        return false;
    std::array<uint8_t, 16> productGuid{}, instanceGuid{};
    if (!JoystickDescription(joystick, name, productGuid, instanceGuid))
        return false;
    productId = JoystickIdFromGuid(productGuid);
    instanceId = JoystickIdFromGuid(instanceGuid);
    return true;
}

// Points at three floats, and at a shared row of zeros for a bad index, so it can be read without
// a null test. For a real stick it points into the joystick list: the values change with each
// update, and SetJoystickCount or ReleaseAll ends its life.
const float* kxBufferedInput::GetJoystickState(int32_t joystick)
{
    static const float kNoAxes[3] = {};
    if (joystick < 0 || joystick >= GetJoystickCount())
        return kNoAxes;
    return m_joysticks[static_cast<size_t>(joystick)].axes;
}

float kxBufferedInput::GetJoystickAxis(int32_t joystick, int32_t slider)
{
    // A bad index gives 0, which cannot be told from a slider that rests at 0.
    if (joystick < 0 || joystick >= GetJoystickCount() || slider < 0 || slider > 1)
        return 0.0f;
    return m_joysticks[static_cast<size_t>(joystick)].sliders[slider];
}
