#pragma once
// Temporary folders and files, made so that no other user can take their place.
//
//   std::string tmp = files::tempFolder();                    // $TMPDIR, else /tmp
//   std::string mine = files::privateTempFolder("QV32");      // $TMPDIR/QV32-<uid>, mode 0700, ours
//   std::string name = files::makeTempFile("QVP");            // an empty new file $TMPDIR/QVPxxxxxx
#include <string>

namespace files {

// $TMPDIR when set, else "/tmp"; without a trailing "/".
std::string tempFolder();

// A folder of this user inside the temporary folder, mode 0700, named <program>-<uid>. A name that is taken
// by something else (another owner, a link, a file) is never used: a fresh folder from mkdtemp serves
// instead. Empty when nothing can be made.
std::string privateTempFolder(const std::string& program);

// A new, empty file <folder>/<prefix>XXXXXX made with mkstemp (mode 0600); the folder defaults to
// tempFolder(). Empty on failure.
std::string makeTempFile(const std::string& prefix, const std::string& folder = std::string());

// A new folder <folder>/<prefix>XXXXXX made with mkdtemp (mode 0700). Empty on failure.
std::string makeTempFolder(const std::string& prefix, const std::string& folder = std::string());

// Run-tagged temporaries: names that say which process made them, so that a later run can tell its own
// leftovers (from a run that was killed, or a machine that went down) and remove them, and a walk can
// leave every one of them out. The form is
//     [.]QV<letters>~<boot>.<pid>.<start>~XXXXXX
// with <boot> the first 8 hex digits of the kernel's boot id and <start> the process's start time in
// clock ticks after boot, so that a pid used again, or a new boot, reads as another run.
//
//   std::string work = files::makeTempFile(files::runTempPrefix("QV"));   //
//   $TMPDIR/QV~1a2b3c4d.4242.987~Xy12ab files::removeStaleRunTemps(files::tempFolder()); // what dead runs
//   left there

// This process's tag ("<boot>.<pid>.<start>"); a forked child gets its own.
std::string runTag();
// `prefix` + "~" + runTag() + "~": the start of a run-tagged name (mkstemp's XXXXXX follow it).
std::string runTempPrefix(const std::string& prefix);
// Whether `name` (one path component) has the run-tagged form; its tag into `tag` when given.
bool isRunTempName(const char* name, std::string* tag = nullptr);
// Whether the run `tag` names has ended: another boot, no such process, or another process under its pid.
// False when that cannot be told (no /proc).
bool runIsGone(const std::string& tag);
// Removes the entry `name` of the open folder `dirFd` when it is a run-tagged file or folder of this user
// whose run is gone; true when it was removed.
bool removeIfStaleRunTemp(int dirFd, const char* name);
// removeIfStaleRunTemp for every entry of `folder` (not below it); the number removed.
int removeStaleRunTemps(const std::string& folder);

// Removes everything inside the open folder `fd` (which it closes), through descriptors, never following a
// link; iterative, so depth costs one descriptor per level. False when something could not be removed.
bool emptyFolderAt(int fd);

} // namespace files
