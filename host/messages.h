// Every text that the plug-in shows its user, in one place, with the channel
// that carries it:
//   messageBox      the host's message box (refusals, files that cannot be
//                   opened or saved);
//   hostLog         the host's log pane, one piece per text;
//   standardOutput  the process's standard output, with no line end (the
//                   reader's and writer's guard messages; a host without a
//                   console loses them).
// The log lines of a successful run (start, saved, finish) are built where
// they are written, from the display name. Which texts tell of each failure
// to read or write an SMP file, in which order: smpFailureTexts
// (smp/smp_failure.cpp).
//
// TESSAWELD_MESSAGES(X) calls X(name, channel, text) once per text, so a
// program can list them all (the help page's test does).
#ifndef TESSAWELD_HOST_MESSAGES_H
#define TESSAWELD_HOST_MESSAGES_H

enum class MessageChannel { messageBox, hostLog, standardOutput };

#define TESSAWELD_MESSAGES(X)                                                                   \
    X(hostTooOldMessage, messageBox,                                                            \
      "Can not execute this plugin - GyroLumenZT version 2.8 or higher required.")              \
    X(notSelectedMessage, messageBox,                                                           \
      "You need to select 2 SMPs and a filename for saving the result!")                        \
    X(mapCountMessage, messageBox, "The 2 SMPs need to have an equal number of maps!")          \
    X(mapTypeMessage, messageBox, "All maps need to be of the same type!")                      \
    X(tooManyVerticesMessage, messageBox, "The merged SMP would have too many vertices!")       \
    X(firstChangedMessage, messageBox, "The first SMP file changed while it was being merged!") \
    X(outOfMemoryMessage, messageBox, "There is not enough memory to merge the 2 SMPs!")        \
    X(openFailedMessage, messageBox,                                                            \
      "File could not be accessed.\nPlease check if it is opened in other programs.")           \
    X(notSavedMessage, messageBox,                                                              \
      "File could not be saved.\nPlease check the folder, its write permission and the free "  \
      "disk space.")                                                                            \
    X(dataErrorMessage, hostLog, "Error while reading SMP data")                                \
    X(loadFailedMessage, hostLog, "Reading of surface map did not succeed.")                    \
    X(fileErrorMessage, standardOutput, "Error while reading SMP file")                         \
    X(writeErrorMessage, standardOutput, "Error while writing SMP file")

#define TESSAWELD_DEFINE_MESSAGE(name, channel, text) inline constexpr char name[] = text;
TESSAWELD_MESSAGES(TESSAWELD_DEFINE_MESSAGE)
#undef TESSAWELD_DEFINE_MESSAGE

// The channel of one of the texts above, told by its address.
inline MessageChannel messageChannel(const char* message) {
#define TESSAWELD_MESSAGE_CHANNEL(name, channel, text) \
    if (message == name) return MessageChannel::channel;
    TESSAWELD_MESSAGES(TESSAWELD_MESSAGE_CHANNEL)
#undef TESSAWELD_MESSAGE_CHANNEL
    return MessageChannel::messageBox;
}

#endif
