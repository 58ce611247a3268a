// The plug-in's merge command as the host runs it: the three file dialogs,
// then mergeSMPFiles, then what the host's user is told. tessaweld::execute
// runs it in the plug-in's context; a test may run it in one of its own.
#ifndef TESSAWELD_PLUGIN_MERGE_COMMAND_H
#define TESSAWELD_PLUGIN_MERGE_COMMAND_H

#include "host/messages.h"
#include "merge/merge.h"
#include "smp/smp_context.h"

// True once the merged file was written and its name logged. The save
// replaces a file only where the name written is the save dialog's own
// (with ".smp" there already): a file that another name ("left.txt" gives
// "left.smp") would replace is kept, and the host's user told to choose
// another name. Throws nothing.
bool runMergeCommand(const SMPContext& context);

#endif
