// Each test process gets its own HOME and XDG folders, so settings files, ports
// folders and documents of one test never meet another's (ctest runs every test in a
// process of its own).
#pragma once

#include <QString>

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR at
// fresh folders under one temporary root, removed at process exit. Call before the
// application object is created.
void UseTemporaryHome();

// The temporary root made by UseTemporaryHome().
QString TemporaryHome();
