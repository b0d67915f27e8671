#pragma once
// The updater's requests through the process-wide HTTP client.

#include <memory>

#include "http/http_client.h"
#include "updater/updater.h"

namespace brevora::updater {

// `client` empty: the process-wide client, created on first use.
std::shared_ptr<UpdateTransport> make_http_transport(
    std::shared_ptr<http::Client> client = nullptr);

}  // namespace brevora::updater
