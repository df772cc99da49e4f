#pragma once
// Opens addresses and files with the desktop's default handlers (xdg-open) and reveals items through the
// freedesktop FileManager1 interface, falling back to opening the containing folder.
#include "host/host.h"

namespace fenk {

class XdgOpener final : public Opener {
public:
    Result<void> open_url(std::string const& url) override;
    Result<void> reveal_item(std::filesystem::path const& path) override;
    Result<void> open_path(std::filesystem::path const& path) override;
};

}
