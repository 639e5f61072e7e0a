// A fixture for the settings store and the input actions: a temporary data folder with "Misc"
// (the data root and the one file source while the test runs), a small language, a recording
// null video device, and the front end's singletons put back to a first start before and after.
#pragma once

#include "engine/files/FileSource.h"
#include "engine/files/Language.h"
#include "frontend/Config.h"
#include "frontend/FrontEnd.h"
#include "frontend/InputActions.h"
#include "frontend/Menu.h"
#include "frontend/Options.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/NullVideo.h"
#include "tools/settingsmaker/SettingsWriter.h"

#include <gtest/gtest.h>

#include <memory>

class FrontEndTest : public ::testing::Test
{
protected:
    FrontEndTest() : m_scope(folder)
    {
        folder.MakeFolder("Misc");
        AddFileSource(std::make_unique<kxFolderSource>());
        texts[170] = "Keyboard";
        texts[50310] = "Player";
        texts[50311] = "My Session";
        ResetFrontEnd();
        kxFrontEndDevices& devices = GetFrontEndDevices();
        devices.language = &language;
        devices.video = &video;
    }

    ~FrontEndTest() override { ResetFrontEnd(); }

    // The front end as a first start finds it: no devices, a new store, the default options.
    static void ResetFrontEnd()
    {
        ReleaseFrontEnd(); // the screens and resources made on the previous test's video device
        GetFrontEndDevices() = kxFrontEndDevices();
        kxOptions& options = GetOptions();
        options.displayModeTexts = {"640*480@32", "800*600@32", "1024*768@32"};
        options.deviceNames.clear();
        options.chosenColumn = 0;
        for (kxInputBinding& slot : options.bindings)
            slot.value = kxBindingRecord();
        options.invert.value = 0;
        options.sensitivity.value = 0.0f;
        options.controlDevice.value = 0;
        GetConfig() = kxConfig();
        GetConfig().SetDefaults();
        GetConfig().saveDelay = 0.0f;
    }

    void WriteSettings(const std::vector<uint8_t>& bytes) { folder.Write("Misc/Config.RVS", bytes); }
    std::vector<uint8_t> SavedSettings() const { return folder.Read("Misc/Config.RVS"); }
    bool SettingsExist() const { return folder.Exists("Misc/Config.RVS"); }

    kxTempFolder folder;
    kxTextMap texts;
    kxLanguage language{&texts};
    kxNullVideo video;

private:
    kxDataRootScope m_scope;
};
