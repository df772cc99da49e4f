#include "admin/routes.h"
#include "http/body.h"

namespace fenk::engine {

static Reply reset(ResetTargets const& targets, Request const& request)
{
    auto const refused = Error { "Type DELETE to confirm", ErrorKind::InvalidInput };
    auto body = parse_object(request);
    if (!body)
        return Reply::failure(body.error());
    auto const confirm = body->find("confirm");
    if (confirm == body->end() || !confirm->is_string() || confirm->get<std::string>() != "DELETE")
        return Reply::failure(refused);
    if (auto erased = erase_user_data(targets); !erased)
        return Reply::failure(erased.error(), FailedAs::EngineError);
    return Reply::no_content();
}

void register_admin_routes(Router& router, ResetTargets targets)
{
    router.add("POST", "/v1/admin/reset",
        [targets](Request const& request, RouteParams const&) { return reset(targets, request); });
}

}
