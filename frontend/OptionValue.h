// kxOptionValue and kxOption<T>: the option objects behind every setting the front end shows,
// stores and applies.
//
// Each setting (a video choice, a volume, a key binding, ...) is one long-lived object holding
// its value and the widget that shows it. The option pages' widgets, the settings store and the
// defaults write a value only through Set, so the option's change reaction runs on the proposed
// value first and may rewrite it; the rewritten value is what gets stored. A few places write
// `value` directly, without the reaction, where their callers say so.
//
// Used by the settings store (frontend/Config.h), the input actions (frontend/InputActions.h)
// and the menu widgets. The objects live for the whole program (frontend/Options.h); main thread
// only.
#pragma once

#include <cstdint>
#include <functional>

class kxMenuItem;

class kxOptionValue
{
public:
    virtual ~kxOptionValue();

    // The widget showing this option; null until a widget binds itself.
    kxMenuItem* widget = nullptr;
};

template <typename T>
class kxOption : public kxOptionValue
{
public:
    using Reaction = std::function<void(T& proposed)>;

    kxOption() = default;
    explicit kxOption(T initial, Reaction onChange = nullptr) : value(initial), reaction(std::move(onChange)) {}

    // Copies the value, runs the change reaction on the copy, then stores the copy.
    void Set(const T& proposed)
    {
        T copy = proposed;
        OnChange(copy);
        value = copy;
    }

    // The change reaction. The base runs `reaction` when one is installed.
    virtual void OnChange(T& proposed)
    {
        if (reaction)
            reaction(proposed);
    }

    T value{};
    // Installed by whoever owns the option's behaviour (the option table, the option pages).
    Reaction reaction;
};

using kxIntOption = kxOption<int32_t>;
using kxFloatOption = kxOption<float>;
using kxByteOption = kxOption<uint8_t>;
