// Every text that the plug-in shows its user, in one place, each named by an
// identifier and given the channel that carries it:
//   messageBox      the host's message box (refusals, files that cannot be
//                   opened or saved);
//   hostLog         the host's log pane, one piece per text;
//   standardOutput  the process's standard output, with no line end (the
//                   reader's and writer's guard messages; a host without a
//                   console loses them).
// A text that names a file holds TESSAWELD_MESSAGE_FILE where the name goes;
// sendToHost puts the name there (messageWithFile). The log lines of a
// successful run (start, saved, finish) are built where they are written,
// from the display name. Which texts tell of each failure
// to read or write an SMP file, in which order: smpFailureTexts
// (host/host_reporter.h).
//
// TESSAWELD_MESSAGES(X) calls X(name, channel, text) once per text; the
// enumeration Message, messageText and messageChannel are made from it, so
// the channel of every text is known to the compiler, and a program can list
// them all (the help page's test does).
#ifndef TESSAWELD_HOST_MESSAGES_H
#define TESSAWELD_HOST_MESSAGES_H

enum class MessageChannel { messageBox, hostLog, standardOutput };

// Where a text names a file.
#define TESSAWELD_MESSAGE_FILE "{file}"

#define TESSAWELD_MESSAGES(X)                                                                   \
    X(hostTooOld, messageBox, "Can not execute this plugin - GyroLumenZT version 2.8 or higher required.") \
    X(notSelected, messageBox, "You need to select 2 SMPs and a filename for saving the result!") \
    X(mapCount, messageBox, "The 2 SMPs need to have an equal number of maps!")                 \
    X(mapType, messageBox, "All maps need to be of the same type!")                             \
    X(tooManyVertices, messageBox, "The merged SMP would have too many vertices!")              \
    X(firstChanged, messageBox, "The first SMP file changed while it was being merged!")        \
    X(outOfMemory, messageBox, "There is not enough memory to merge the 2 SMPs!")               \
    X(openFailed, messageBox, "File could not be accessed.\nPlease check if it is opened in other programs.") \
    X(notSaved, messageBox,                                                                     \
      "File could not be saved.\nPlease check the folder, its write permission and the free "  \
      "disk space.")                                                                            \
    X(nameTaken, messageBox,                                                                    \
      "The merged SMP would be saved as " TESSAWELD_MESSAGE_FILE ", which exists already.\n"    \
      "Please choose another name.")                                                            \
    X(dataError, hostLog, "Error while reading SMP data")                                       \
    X(loadFailed, hostLog, "Reading of surface map did not succeed.")                           \
    X(fileError, standardOutput, "Error while reading SMP file")                                \
    X(writeError, standardOutput, "Error while writing SMP file")

#define TESSAWELD_MESSAGE_NAME(name, channel, text) name,
enum class Message { TESSAWELD_MESSAGES(TESSAWELD_MESSAGE_NAME) };
#undef TESSAWELD_MESSAGE_NAME

constexpr const char* messageText(Message message) {
    switch (message) {
#define TESSAWELD_MESSAGE_TEXT(name, channel, text) \
    case Message::name:                             \
        return text;
        TESSAWELD_MESSAGES(TESSAWELD_MESSAGE_TEXT)
#undef TESSAWELD_MESSAGE_TEXT
    }
    return "";
}

constexpr MessageChannel messageChannel(Message message) {
    switch (message) {
#define TESSAWELD_MESSAGE_CHANNEL(name, channel, text) \
    case Message::name:                                \
        return MessageChannel::channel;
        TESSAWELD_MESSAGES(TESSAWELD_MESSAGE_CHANNEL)
#undef TESSAWELD_MESSAGE_CHANNEL
    }
    return MessageChannel::messageBox;
}

#endif
