// File and path helpers: splitting paths, file sizes, attributes, temporary names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace QMXFiles {

// Path splitting treats both '/' and '\\' as separators, so Windows paths split sensibly too.
// The extension is the text from the last '.' of the name part on (a leading '.' of a hidden
// file name such as ".profile" does not start an extension).

// Drive and folder with the trailing separator; empty for a bare name.
std::string DriveAndFolder(std::string_view path);
// Drive, folder and name without the extension.
std::string PathWithoutExtension(std::string_view path);
// Name and extension without drive and folder.
std::string NameWithExtension(std::string_view path);
// The extension with its dot, or empty.
std::string Extension(std::string_view path);
// The name without drive, folder and extension.
std::string NameWithoutExtension(std::string_view path);

// Size in bytes; 0 when the file cannot be opened or its size cannot be read.
std::uint64_t FileSize(const std::string& path);
// size / 1024 rounded up.
std::uint64_t SizeInKB(std::uint64_t size);

// Attribute bits understood by SetAttributesQuietly; other bits are ignored.
inline constexpr unsigned kAttributeReadOnly = 0x01;
inline constexpr unsigned kAttributeNormal = 0x80;
// kAttributeReadOnly removes every write permission; without it the owner gets write
// permission back. True when the permissions were set (false for a missing file).
bool SetAttributesQuietly(const std::string& path, unsigned attributes);

// $TMPDIR (when set and an existing folder) or /tmp, with the trailing '/'; the current folder
// when that path would be longer than 260 characters.
std::string TemporaryFolder();
// A new unique name "TMPxxxxxx" in `folder` (the program's folder when empty; the temporary
// folder when that folder cannot take a file). The file is created and deleted at once, so only
// the name is returned. Empty when no file could be created anywhere.
std::string TemporaryFileName(const std::string& folder = std::string());

// Temporaries written beside a target are named "NAME.tmp.PID.XXXXXX" (the mkstemp pattern
// returned here), so the process that made one is known. RemoveStaleTemporaries deletes the
// regular files of that form beside `target` whose process no longer runs (left by a run that
// was killed); temporaries of running processes are kept.
std::string TemporaryPatternBeside(const std::string& target);
void RemoveStaleTemporaries(const std::string& target);

// Stores `content` as the whole file: writes a temporary file beside it and renames it over the
// file only when every write succeeded (an existing file keeps its permissions; a symbolic link
// is followed). False, with the old file untouched, on any error.
bool ReplaceFileContent(const std::string& path, std::string_view content);

}  // namespace QMXFiles
