// The parts of the host stand-in that its exports and its main program share:
// the host's settings, what it prints for a person and records in the
// transcript, and the host operations behind the exports.
#ifndef TESSAWELD_STANDIN_H
#define TESSAWELD_STANDIN_H

#include <deque>
#include <initializer_list>
#include <string>

// One answer for a file dialog: a chosen path, or a cancel.
struct DialogAnswer {
    bool chosen;
    std::string path;
};

struct HostSettings {
    int version[3] = {2, 8, 0};
    // Answers for the dialogs, used in the order the dialogs come. With none
    // given on the command line, a dialog prompts when standard input is a
    // terminal and is cancelled otherwise.
    std::deque<DialogAnswer> answers;
    bool answersGiven = false;
};

HostSettings& hostSettings();

// The transcript: one line per event, written and flushed as it happens.
bool openTranscript(const char* path);
void closeTranscript();
// Records one event; a null field is written as \N.
void record(std::initializer_list<const char*> fields);

// Prints one line for a person: a short label, then the text.
void say(const char* label, const std::string& text);
// A text in double quotes with line breaks, tabs, quotes and backslashes
// shown as C escapes, so that a person sees exactly what was passed.
std::string quoted(const char* text);

// The six host operations that a plug-in calls, and the record of a call of
// any other host operation, which does nothing else.
void hostGetVersion(int* major, int* minor, int* third);
void hostShowLogTab();
void hostLogText(const char* text);
void hostMessageBox(const char* text);
int hostFileDialog(const char* operation, const char* title, const char* second,
                   const char* filter, char* path);
void hostOtherCall(const char* operation);

#endif
