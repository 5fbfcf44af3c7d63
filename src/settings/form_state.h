// Saving and restoring the values of a form's text boxes, lists, option buttons and check boxes.
#pragma once

#include <cstddef>
#include <string>

#include "forms/control.h"
#include "forms/form.h"
#include "forms/runtime.h"
#include "settings/settings_store.h"

namespace settings {

// A stored text longer than this was not written by one of these controls (an edited or
// damaged store); the restore skips it and the control keeps its value.
inline constexpr std::size_t kLongestStoredText = 64 * 1024;

// The application the entries of this program live under: "Vorlik_" + executable base name.
std::string ApplicationName(const forms::Runtime& runtime);

// The control's Index as decimal text for a control-array member, else "".
std::string GetIndexSuffix(const forms::Control& control);

// Stores every such control under (application, form name, name + suffix [+ "List"]), in
// creation order, in one batch of the store; the first failing write ends the save and fails.
void SaveFormState(forms::Form& form, SettingsStore& store, const std::string& application);
// Restores them through the ordinary setters, so Click handling runs; a step that fails is
// skipped and the walk goes on. Never fails.
void LoadFormState(forms::Form& form, SettingsStore& store, const std::string& application);

}  // namespace settings
