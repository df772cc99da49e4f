#pragma once
// Opening entries below an open folder so that nothing swapped in after a path was checked can lead the access out:
// the kernel resolves each component below the folder's descriptor and refuses ".." above it and every symbolic
// link on the way (openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, Linux 5.6 and later). Callers confine and
// canonicalise first (base/confine.h), so a path that passed holds no link and opens unless the tree changed since.
#include "base/result.h"
#include "base/unique_fd.h"
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace fenk {

// The canonical folder `root`, opened as the anchor of later opens; no link may lie on its own path either.
// Errors: "path escapes the project root" (Denied), "<what>: <os error>", and the one for an old kernel.
Result<UniqueFd> open_anchor(std::filesystem::path const& root, std::string const& what);

// `relative` ("" or "." for the folder itself) opened below `folder` with `flags` (O_CLOEXEC is added). Errors:
// "path escapes the project root" (Denied) for a link or a way out, "<what>: <os error>" otherwise (NotFound for a
// missing entry, Conflict for one that exists under O_EXCL), "cannot confine file access: the system needs Linux 5.6
// or later" on a kernel without openat2.
Result<UniqueFd> open_beneath(
    int folder, std::filesystem::path const& relative, int flags, std::string const& what, mode_t mode = 0);

// The folder `relative` below `folder`, each missing folder on the way made (mode 0777 less the umask), opened for
// reading. Errors: those of open_beneath; "<what>: <os error>" when a folder cannot be made.
Result<UniqueFd> make_folders_beneath(int folder, std::filesystem::path const& relative, std::string const& what);

}
