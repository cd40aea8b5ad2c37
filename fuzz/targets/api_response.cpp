// The REST envelope from any answer: a status, a Content-Type line and the
// body bytes. Data, when there is any, is always an object.
#include "app/shared/services/api_client.h"
#include "app/shared/services/pinned_http_client.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(api_response)
{
    casoru::fuzz::Input in(data, size);
    casoru::HttpResponse response;
    const quint8 status = in.byte();
    response.status = status < 128 ? 200 + status % 8 : 400 + status % 110;
    response.headers.append({"Content-Type", in.line()});
    response.body = in.rest();
    try {
        const casoru::ApiResponse answer = casoru::ApiClient::parse(response);
        if (answer.data)
            CASORU_FUZZ_CHECK(answer.data->is_object());
        (void)answer.dataOrEmpty().dump(-1, ' ', false, casoru::Json::error_handler_t::strict);
    } catch (const casoru::ApiException& e) {
        CASORU_FUZZ_CHECK(e.status() == response.status);
    }
    return 0;
}
