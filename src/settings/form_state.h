// Saving and restoring the values of a form's text boxes, lists, option buttons and check boxes.
#pragma once

#include <string>

#include "forms/control.h"
#include "forms/form.h"
#include "settings/settings_store.h"

namespace settings {

// The control's Index as decimal text for a control-array member, else "".
std::string GetIndexSuffix(const forms::Control& control);

// Stores every such control under (application, form name, name + suffix [+ "List"]), in
// creation order; the first failing write ends the save and fails.
void SaveFormState(forms::Form& form, SettingsStore& store, const std::string& application);
// Restores them through the ordinary setters, so Click handling runs; a step that fails is
// skipped and the walk goes on. Never fails.
void LoadFormState(forms::Form& form, SettingsStore& store, const std::string& application);

}  // namespace settings
