// The plug-in's information strings. The display name also begins every line
// the plug-in writes to the host's log.
#ifndef TESSAWELD_PLUGIN_INFO_H
#define TESSAWELD_PLUGIN_INFO_H

extern const char pluginName[];
extern const char pluginDescription[];
extern const char pluginAuthor[];
extern const char pluginHelpFile[];
extern const char* const pluginVersion;  // the project's version
extern const char pluginGUIScript[];

#endif
