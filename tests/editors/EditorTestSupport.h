#pragma once
// What every editor test program needs: one toolkit application for the whole program, made
// by whichever test needs it first (the editor tests have no test environment of their own).

#include "ui/Application.h"

#include <cstdlib>

namespace quorix::editortest {

inline void EnsureUi() {
    if (CUiApplication::IsUiThread()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "test_editors";
    static char* argv[] = {name, nullptr};
    static CUiApplication* app = new CUiApplication(argc, argv, "quorix-test");
    (void)app;
}

}  // namespace quorix::editortest
