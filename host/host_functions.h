// The host function table: one variable for each host export, named like the
// export, empty until loadHostFunctions fills it. An empty entry is never
// called. A test that runs the plug-in's code without the host may fill the
// entries it needs by hand.
#ifndef TESSAWELD_HOST_FUNCTIONS_H
#define TESSAWELD_HOST_FUNCTIONS_H

#include "host/host_function_list.h"

#define GLZT_DECLARE_HOST_FUNCTION(name, type) extern type name;
GLZT_HOST_FUNCTIONS(GLZT_DECLARE_HOST_FUNCTION)
#undef GLZT_DECLARE_HOST_FUNCTION

// Finds the host executable in the running process ("GyroLumenZT.exe", else
// "GyroLumen.exe") and binds every name it exports. False when no host is
// loaded or it lacks ztGetVersionOfGyroLumenZT.
bool loadHostFunctions();

// Calls the host's message box and log when they are bound; drops the text
// otherwise.
void showMessage(const char* text);
void logText(const char* text);

#endif
