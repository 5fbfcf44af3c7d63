// SIGTERM and SIGINT close the main window as its close button does, so settings are saved.
#pragma once

#include <QSocketNotifier>
#include <memory>

#include "forms/form.h"

namespace qt {

// Closes `form` from the event loop when SIGTERM or SIGINT arrives, for as long as the
// returned notifier lives.
std::unique_ptr<QSocketNotifier> closeOnStopSignals(forms::Form& form);

}  // namespace qt
