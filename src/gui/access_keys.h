// Access keys are the program's own: "&" in a caption marks one, and
// nothing else adds any. A KDE platform theme may hand an application's
// windows and menus to KDE's accelerator manager (KAcceleratorManager of
// KWidgetsAddons), which puts access keys on every caption without one;
// its documented switch, KAcceleratorManager::setNoAccel(widget), keeps a
// window and everything in it out of that. The switch is looked up only in
// a KDE library the process has already loaded: nothing is loaded for it.
#pragma once

class QWidget;

namespace miro {

using ExemptFromAccessKeys = void (*)(QWidget*);

// KAcceleratorManager::setNoAccel when its library is loaded, else null.
ExemptFromAccessKeys KdeAcceleratorSwitch();

// Hands every window and menu of the application to `exempt`: those that
// exist now, and each later one once, before it is first shown. Nothing
// when exempt is null.
void KeepOwnAccessKeys(ExemptFromAccessKeys exempt);

}  // namespace miro
