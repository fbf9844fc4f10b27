// Files that replace an older one only when complete: written under a temporary name beside it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct OvReplacement {
  FILE* stream = nullptr;
  std::string name;       // as the caller gave it
  std::string target;     // where the file goes when complete (a symbolic link's own target)
  std::string temporary;  // the name written meanwhile; empty when the target itself is written
  int write_error = 0;    // the first failed write's errno, for a writer that notes it
};

// Opens name for writing ("w+"). A regular file, or one that does not exist yet, is written under a
// temporary name in the same folder, created with the permissions fopen would give (an existing
// file's own, or 0666 less the umask); anything else (a device, a pipe) is written directly, as
// before. False, with errno set, when the file cannot be written. Temporary files of the same
// target that a process killed while writing left behind are removed first.
bool OvReplacementOpen(const char* name, OvReplacement* file);

// Flushes, checks every write and moves the file over its target. False, with why filled, when any
// of that failed; the target is then left as it was and the temporary file is removed.
bool OvReplacementCommit(OvReplacement* file, std::string* why);

// The first half of a commit: flushes, checks every write and closes, leaving the file under its
// temporary name for OvReplacementCommitAll. False, with why filled and the temporary file removed,
// when any of that failed.
bool OvReplacementFinish(OvReplacement* file, std::string* why);

// Moves finished files over their targets, all or none: when a move fails, the targets already
// replaced get their older files back (or are removed when there was none). False, with why filled
// (naming the file), when nothing was replaced; every temporary file is gone either way.
bool OvReplacementCommitAll(OvReplacement* const* files, size_t count, std::string* why);

// Whether two names reach the same file, or would once written (a name not yet created is compared
// by its absolute form, with the links of the folders it is in followed).
bool OvSameFile(const std::string& a, const std::string& b);

// Closes the file and leaves the target as it was. What was written is kept as "<name>.partial"
// when keep_partial is set, otherwise removed. Nothing happens when no file is open.
void OvReplacementAbandon(OvReplacement* file, bool keep_partial);
