// The merge after the file dialogs: two SMP files in, one out.
#ifndef TESSAWELD_MERGE_MERGE_H
#define TESSAWELD_MERGE_MERGE_H

// Merges the files firstPath and secondPath into outputPath (its extension
// replaced by ".smp"): every map carries the first file's values followed
// by the second's. The output is made wholly from the first file as read
// the third time, once the first and second reads passed the checks, and
// only when that read has the same vertex count, map count and map types as
// the first. True when the merged file was saved and the log line written;
// otherwise the user has been told why, through the host functions. Throws
// std::bad_alloc when the memory for the merge cannot be had.
bool mergeSMPFiles(const char* firstPath, const char* secondPath, const char* outputPath);

#endif
