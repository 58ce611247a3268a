// The host's calls into a plug-in object, made by plugin_calls.cpp through
// the host's own layout of the object's table of virtual operations. Each
// takes the object that createPlugin returned; delete also frees it.
#ifndef TESSAWELD_PLUGIN_CALLS_H
#define TESSAWELD_PLUGIN_CALLS_H

extern "C" {
bool standinInitPlugin(void* plugin);
bool standinExecute(void* plugin);
void standinDeletePlugin(void* plugin);
}

#endif
