// What merge and split share on the command line: their outputs, all named
// and checked before anything is read, the context their inputs are read
// in, and the streamed write (streamed/streamed_merge.h) with what it
// prints.
#ifndef TESSAWELD_TOOL_STREAMING_H
#define TESSAWELD_TOOL_STREAMING_H

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "merge/merge_rules.h"
#include "smp/smp_context.h"
#include "smp/smp_stream.h"
#include "streamed/one_pass.h"
#include "tool/names.h"
#include "tool/tool.h"
#include "tool/verbosity.h"

// A command's outputs as named on its command line, and how to save them.
struct OutputSet {
    std::vector<OutputName> names;
    // A direct output's stream (standard output, a device), for each name;
    // null for a file.
    std::vector<std::unique_ptr<std::FILE, int (*)(std::FILE*)>> direct;
    bool force = false;  // -f: a file at an output's name is replaced
    bool sync = false;   // --sync: each file flushed to the disk before its move
};

// Why a path operand cannot be taken, or "" when it can. what names it.
std::string pathProblem(const std::string& what, const std::string& path);

// Resolves the names of the outputs given into names: "" when each can be
// named, otherwise the problem of a wrong command line (an empty or too long
// name, one without a file name, standard output twice, one file twice).
// refusal is set, for the first name that a folder has, to the sentence
// that refuses it.
std::string nameOutputs(const std::vector<std::string>& given, std::vector<OutputName>& names,
                        std::string& refusal);

// The problem that nameOutputs finds with the names given, or "".
std::string outputsProblem(const std::vector<std::string>& given);

// Names the outputs given, to be saved as arguments say (-f, --sync): a
// wrong command line (an empty or too long name, one without a file name,
// standard output twice, one file twice) is refused with exit status 2, a
// folder, or without -f a name that a file has already, with 1, before
// anything is read; the direct outputs are opened. Returns nothing when all
// can be written, otherwise the exit status to end with.
std::optional<int> prepareOutputs(const Command& command, const ParsedArguments& arguments,
                                  const std::vector<std::string>& given, OutputSet& outputs);

// The usage error of more than one "-" among the inputs, or "".
std::string standardInputTwice(const std::vector<std::string>& inputs);

// Writes outputs as plans say from the first inputs (the others are closed
// too), closes every input, refuses every output when an input changed,
// and only then moves the outputs to their names. Prints the -v lines and
// the names of the files written; the exit status.
int writeOutputs(const std::vector<OutputPlan>& plans, std::vector<std::unique_ptr<SMPInput>>& inputs,
                 const std::vector<std::string>& inputPaths, OutputSet& outputs, Verbosity verbosity);

// The same in one pass (streamed/one_pass.h), where every input and every
// output is a file: planned makes the plans, notes prints what is to be
// noted of the headers read before the outputs move. The exit status, or
// nothing, with nothing written or printed, when the pass was not taken.
std::optional<int> writeOutputsInOnePass(const std::vector<std::string>& inputPaths, const OnePassPlans& planned,
                                         OutputSet& outputs, Verbosity verbosity,
                                         const std::function<void(const OnePassRead&)>& notes);

#endif
