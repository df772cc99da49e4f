#pragma once
// What the web view keeps on disk for the page (local storage, caches, cookies), removed when the user erases their
// local data: left alone, the storage files would hold the erased records' text until the web view compacted them.
#include "base/result.h"
#include <chrono>

namespace fenk {

class Host;

// Any thread but the main one, which the host needs to do the work. Answers once the web view has removed the data,
// or an error when it failed or did not finish within `limit`.
Result<void> clear_web_data(Host&, std::chrono::milliseconds limit = std::chrono::seconds(15));

}
