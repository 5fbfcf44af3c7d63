// The platform services a back end hands to the program.
#pragma once

#include "about/system_about.h"
#include "capture/file_store.h"
#include "capture/front_buffer.h"
#include "capture/screen_source.h"
#include "dialogs/pickers.h"
#include "forms/runtime.h"
#include "selection/input_hooks.h"
#include "settings/settings_store.h"

namespace app {

struct Services {
    forms::Runtime& runtime;
    capture::ScreenSource& screen;
    capture::FrontBufferSystem& frontBuffer;
    capture::FileStore& files;
    selection::InputHooks& hooks;
    settings::SettingsStore& store;
    dialogs::Pickers& pickers;
    about::SystemAbout& systemAbout;
};

}  // namespace app
