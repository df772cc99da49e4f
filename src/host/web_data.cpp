#include "host/web_data.h"
#include "host/host.h"
#include <future>
#include <memory>

namespace fenk {

Result<void> clear_web_data(Host& host, std::chrono::milliseconds limit)
{
    auto done = std::make_shared<std::promise<Result<void>>>();
    auto cleared = done->get_future();
    host.post_to_main([&host, done] { host.clear_web_data([done](Result<void> result) { done->set_value(result); }); });
    if (cleared.wait_for(limit) != std::future_status::ready)
        return Error { "the web view did not remove its data in time" };
    return cleared.get();
}

}
