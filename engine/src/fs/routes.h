#pragma once
#include "fs/authorised_roots.h"
#include "http/router.h"

namespace fenk::engine {

// The "/v1/fs/*" routes: the shell's view of project files and its grants of folders.
void register_fs_routes(Router&, AuthorisedRoots&);

}
