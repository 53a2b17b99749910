#pragma once
// What the program does before it makes its main window, for tests that make one as the
// program does: the skin folder and every control class the device pages name.

#include "app/ControlRegistration.h"
#include "app/KeyEditorConnection.h"
#include "app/ProgramControlClasses.h"
#include "ui/ResourceManager.h"

namespace quorix::test {

inline void PrepareProgramControls() {
    CResourceManager::GetInstance().SetResourcePath(QUORIX_SOURCE_DIR "/skin/");
    RegisterProgramControlClasses();
    RegisterKeyEditorControls();
    RegisterProgramControls();
}

}  // namespace quorix::test
