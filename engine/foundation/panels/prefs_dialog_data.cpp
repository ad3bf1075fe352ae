/*
 * Ties five named preference sources to static variables that the program can read directly. The
 * statics start with the same values that the constructor gives the sources.
 */
#include "engine/foundation/panels/prefs_dialog_data.h"

bool PreferencesData::mgShowScrollbars = false;
short PreferencesData::mgAtLaunch = 1;
bool PreferencesData::mgUpdates = true;
short PreferencesData::mgBrushCursor = 0;
short PreferencesData::mgMacMailClient = 0;

// The sources are members, so all five exist before the body binds to them by name. Bindings are
// declared after the sources and are therefore destroyed before them.
PrefsDialogData::PrefsDialogData()
    : atLaunch("Dialog-Prefs-AtLaunch", PreferencesData::mgAtLaunch, true),
      showScrolls("Dialog-Prefs-ShowScrolls", false, true),
      cursor("Dialog-Prefs-Cursor", 0, true),
      mailClient("Dialog-Prefs-Mac-Client", 0, true),
      updates("Dialog-Prefs-Update", true, true) {
  showScrollsBinding.bind("Dialog-Prefs-ShowScrolls", &PreferencesData::mgShowScrollbars, nullptr, nullptr);
  atLaunchBinding.bind("Dialog-Prefs-AtLaunch", &PreferencesData::mgAtLaunch, nullptr, nullptr);
  cursorBinding.bind("Dialog-Prefs-Cursor", &PreferencesData::mgBrushCursor, nullptr, nullptr);
  mailClientBinding.bind("Dialog-Prefs-Mac-Client", &PreferencesData::mgMacMailClient, nullptr, nullptr);
  updatesBinding.bind("Dialog-Prefs-Update", &PreferencesData::mgUpdates, nullptr, nullptr);
}

Ombrix::Tinvolo::DataBinding::FireUpOnes<PrefsDialogData> gPrefsDialogFireUp;
