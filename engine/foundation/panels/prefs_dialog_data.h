// The application preferences of the desktop preferences dialog: five persistent sources, each bound to
// a global of PreferencesData, so that building a PrefsDialogData copies every stored value into its
// global. A start-up object that would build one is listed with the general initializers, which nothing
// runs, so the globals keep their first values.
#pragma once

#include "engine/foundation/databinding/bindings.h"
#include "engine/foundation/databinding/data_source.h"

struct PreferencesData {
  static bool mgShowScrollbars;  // false
  static short mgAtLaunch;       // 1
  static bool mgUpdates;         // true
  static short mgBrushCursor;    // 0
  static short mgMacMailClient;  // 0
};

class PrefsDialogData {
 public:
  // Makes the five sources, then binds each to its global.
  PrefsDialogData();
  PrefsDialogData(const PrefsDialogData&) = delete;
  PrefsDialogData& operator=(const PrefsDialogData&) = delete;
  ~PrefsDialogData() = default;

  template <class T>
  using Source = Ombrix::Tinvolo::DataBinding::DataSource<T>;
  template <class T>
  using Binding = Ombrix::Tinvolo::DataBinding::AttributeBinding<T, PrefsDialogData>;

  Source<short> atLaunch;       // "Dialog-Prefs-AtLaunch"
  Source<bool> showScrolls;     // "Dialog-Prefs-ShowScrolls"
  Source<short> cursor;         // "Dialog-Prefs-Cursor"
  Source<short> mailClient;     // "Dialog-Prefs-Mac-Client"
  Source<bool> updates;         // "Dialog-Prefs-Update"
  Binding<bool> showScrollsBinding;
  Binding<short> atLaunchBinding;
  Binding<short> cursorBinding;
  Binding<short> mailClientBinding;
  Binding<bool> updatesBinding;
};

// The listed, never-run start-up object of the dialog settings.
extern Ombrix::Tinvolo::DataBinding::FireUpOnes<PrefsDialogData> gPrefsDialogFireUp;
