/*
 * Fills the Video, Audio and Controls option pages with widgets bound to the shared option
 * objects, then spaces their rows. MakeOptionLists supplies the texts that the choices step
 * through, where a text's position in its list is the option's value. Each build function adds its
 * items from top to bottom, with the back button last, and ends in LayoutMenuItems, which relies
 * on that order. UpdateVideoItemStates finds its widgets through the options' back pointers, so it
 * needs no page and can run from an option's reaction.
 */
#include "frontend/OptionPages.h"

#include "engine/core/Format.h"
#include "engine/input/Input.h"
#include "frontend/MenuWidgets.h"
#include "frontend/Options.h"
#include "render/Video.h"

#include <memory>

namespace
{
constexpr int32_t kCarLightsNeedShaderLevel = 20;

// The order of the keys is the order of the option's values: for lists.levels, value 0 shows the
// text of key 66400.
std::vector<kxString> Texts(std::initializer_list<int32_t> keys)
{
    std::vector<kxString> texts;
    for (int32_t key : keys)
        texts.push_back(FrontEndText(key));
    return texts;
}

kxMenuChoice* AddChoice(kxMenu& page, int32_t caption, const std::vector<kxString>& texts, kxIntOption& option)
{
    auto choice = std::make_unique<kxMenuChoice>(FrontEndText(caption), texts, &option);
    // Taken before the move, which hands the choice to the page. The returned pointer does not own
    // it and serves for settings such as wrap.
    kxMenuChoice* added = choice.get();
    page.AddItem(std::move(choice));
    return added;
}

void AddSlider(kxMenu& page, int32_t caption, kxFloatOption& option)
{
    page.AddItem(std::make_unique<kxMenuSlider>(FrontEndText(caption), &option));
}

void AddSpacer(kxMenu& page)
{
    page.AddItem(std::make_unique<kxMenuLabel>(kxString(), false));
}

void AddBack(kxMenu& page, int32_t caption, kxByteOption& option)
{
    page.AddItem(std::make_unique<kxMenuBackButton>(FrontEndText(caption), &option));
}

kxMenuChoice* ChoiceOf(const kxOptionValue& option)
{
    // Gives null when the option has no widget yet or when its widget is not a choice.
    return dynamic_cast<kxMenuChoice*>(option.widget);
}

// Disabled choices show this text instead of their value.
void SetChoiceState(kxMenuChoice& choice, bool enabled)
{
    // Only the text drawn changes: the option keeps its value, and -1 brings that value's text
    // back once the choice is enabled again.
    choice.shownIndexWhenDisabled = enabled ? -1 : 0;
    choice.SetEnabled(enabled);
}
} // namespace

kxOptionLists MakeOptionLists()
{
    kxOptionLists lists;
    // Without a video device the list stays empty, so the adapter choice's value 0 indexes nothing
    // and no text is drawn.
    if (kxVideo* video = GetFrontEndDevices().video)
        lists.adapters.push_back(video->GetDescription());
    // Both ends are included, giving 101 texts, so the index equals the percentage: value 50 shows
    // "50%".
    for (int32_t percent = 0; percent <= 100; ++percent)
        lists.percentages.push_back(FormatWide("%d%%", percent));
    lists.levels = Texts({66400, 66401, 66402});
    lists.onOff = Texts({520, 521});
    lists.twoChoices = Texts({640, 641});
    lists.fourChoices = Texts({650, 651, 652, 653});
    return lists;
}

void BuildVideoPage(kxMenu& page, const kxOptionLists& lists)
{
    kxOptions& options = GetOptions();
    // The one adapter is shown, not chosen.
    static kxIntOption adapter(0);
    // The widget keeps a pointer to the option, which is why adapter is static and outlives this
    // call. The texts are copied into the widget, so lists need not outlive it.
    kxMenuChoice* adapterChoice = AddChoice(page, 66405, lists.adapters, adapter);
    AddSpacer(page);
    AddChoice(page, 66406, options.displayModeTexts, options.displayMode);
    AddChoice(page, 66407, lists.levels, options.textureDetail);
    AddChoice(page, 66408, lists.levels, options.shaderDetail);
    AddChoice(page, 66414, lists.onOff, options.motionBlur);
    AddChoice(page, 66409, lists.twoChoices, options.reflections);
    AddChoice(page, 66413, lists.fourChoices, options.carLights);
    AddSpacer(page);
    // Without wrap-around a step down from 0% stays there instead of jumping to 100%.
    AddChoice(page, 66410, lists.percentages, options.gammaBlack)->wrap = false;
    AddChoice(page, 66411, lists.percentages, options.gammaClip)->wrap = false;
    AddSpacer(page);
    AddBack(page, 66412, options.videoBack);
    adapterChoice->SetEnabled(false);
    // The first item that takes the selection.
    page.rememberedIndex = 2;

    // The shader detail decides which Video choices apply: its reaction (which stores the value
    // first) is followed by the states' update.
    static bool extended = false;
    // The options are shared by every build of the page, so the reaction is wrapped once; a second
    // wrapping would run the state update twice for each change.
    if (!extended)
    {
        extended = true;
        auto applyDetail = options.shaderDetail.reaction;
        // Holds its own copy of the earlier reaction, since the member it came from is overwritten
        // here. That reaction must run first, because UpdateVideoItemStates reads the stored value
        // and not the proposed one.
        options.shaderDetail.reaction = [applyDetail](int32_t& value) {
            if (applyDetail)
                applyDetail(value);
            UpdateVideoItemStates();
        };
    }
    LayoutMenuItems(page);
}

void BuildAudioPage(kxMenu& page)
{
    kxOptions& options = GetOptions();
    AddSlider(page, 130, options.effectsVolume);
    AddSlider(page, 131, options.musicVolume);
    AddSpacer(page);
    AddBack(page, 132, options.audioBack);
    LayoutMenuItems(page);
}

void BuildControlsPage(kxMenu& page, const kxOptionLists& lists)
{
    kxOptions& options = GetOptions();
    AddChoice(page, 140, options.deviceNames, options.controlDevice);
    AddSpacer(page);
    // Actions 8 and 9 are listed in the other order than their captions' keys.
    static constexpr int32_t kCaptions[kxBindingPairCount] = {141, 142, 143, 144, 145, 146,
                                                               147, 148, 150, 149, 151, 152};
    // Row k binds slot k, and only the caption goes through the table: row 8 shows key 150 and row
    // 9 key 149.
    for (int32_t k = 0; k < kxBindingPairCount; ++k)
        page.AddItem(std::make_unique<kxMenuKeyBinding>(FrontEndText(kCaptions[k]),
                                                        &options.bindings[static_cast<size_t>(k)]));
    AddSpacer(page);
    AddChoice(page, 153, lists.onOff, options.invert);
    AddSlider(page, 154, options.sensitivity);
    AddSpacer(page);
    AddBack(page, 160, options.controlsBack);
    LayoutMenuItems(page);
}

void LayoutMenuItems(kxMenu& page)
{
    const int32_t count = page.GetItemCount();
    // Centres the rows around y 277, 18 units apart: the Video page's 13 items start at 277 - 117
    // = 160 and the last one sits at 376.
    float y = static_cast<float>(277 - (count * 18) / 2);
    for (int32_t i = 0; i < count; ++i)
    {
        page.GetItem(i)->SetPosition({135, static_cast<int32_t>(y)}, false);
        y += 18.0f;
    }
    // Both keys point at the last item, so the back button must be added last and the layout must
    // run after all items are in.
    page.AddHotKey(kxKey::Escape, count - 1);
    page.AddHotKey(kxKey::Backspace, count - 1);
}

void UpdateVideoItemStates()
{
    kxOptions& options = GetOptions();
    kxMenuChoice* shaderDetail = ChoiceOf(options.shaderDetail);
    kxMenuChoice* carLights = ChoiceOf(options.carLights);
    kxVideo* video = GetFrontEndDevices().video;
    // Nothing to update until the Video page has been built and both options have their choices.
    if (shaderDetail == nullptr || carLights == nullptr)
        return;
    // No video device counts as capability 0, which disables both choices.
    const int32_t capability = video != nullptr ? video->GetPixelShaderVersion() : 0;
    SetChoiceState(*shaderDetail, capability != 0);
    // Car lights need both the capability and a shader detail other than 0: at capability 14 the
    // shader detail can be chosen but car lights cannot, and at 20 they can until the detail is
    // set to 0.
    SetChoiceState(*carLights, capability >= kCarLightsNeedShaderLevel && options.shaderDetail.value != 0);
}
