// Application services without windows: the program's own path and folder, file times and
// opening programs and documents (never through a shell).
#pragma once

#include <string>
#include <vector>

// Folder of the running program file with the trailing '/'.
std::string ProgramFolder();
// Full path of the running program file (empty when it cannot be found), or the override.
std::string ProgramPath();
// Makes ProgramPath (and so ProgramFolder, the settings files, the catalogue, the help file and
// the peers) answer `path` instead of the running file; empty restores the real path. For tests
// and for running a program from another folder's data. Not thread-safe: set it before threads
// start.
void SetProgramPathOverride(const std::string& path);

// Last write time of the file in local time as "YYYY-MM-DD hh:mm"; empty when not found.
std::string FileTimeText(const std::string& path);

// Opens `file` with the verb `operation` ("open"; empty means "open"), in `folder` when given.
// An executable regular file is started directly with `arguments` as its argument list; any
// other file or folder is handed as one argument to the document opener (xdg-open). No shell
// is involved, so no character of a name or argument has any special meaning. True when the
// process was started (its own success is not awaited; it is reaped in the background); false
// for another verb, a local file that does not exist (a "scheme://" address is handed on as it
// is) or a start that failed.
bool ShellOpen(const std::string& operation, const std::string& file,
               const std::vector<std::string>& arguments, const std::string& folder = std::string());
// As above, with the arguments given as one text: split at blanks, where a stretch in double
// quotes stays one argument (no other character is special).
bool ShellOpen(const std::string& operation, const std::string& file, const std::string& parameters,
               const std::string& folder);

// Splits a parameter text the way ShellOpen does.
std::vector<std::string> SplitParameters(const std::string& parameters);

// The program that opens documents and folders ("xdg-open" unless changed; tests set a stub).
void SetDocumentOpener(const std::string& program);
std::string DocumentOpener();
