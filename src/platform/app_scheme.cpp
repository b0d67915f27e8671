/*
 * Feeds WebKit the embedded interface: register_app_scheme installs on_app_request for the scheme,
 * which has answer_asset build a stream over the compressed bytes and hand it over as the
 * response.
 */
#include "platform/app_scheme.h"

#include <string>

#include "brevora/build_config.h"
#include "lib/gobject_ptr.h"
#include "lib/log.h"
#include "platform/assets.h"

namespace brevora::platform {
namespace {

void answer_asset(WebKitURISchemeRequest* request) {
  // The memory stream below gets no destroy function: it neither copies nor frees the bytes, which
  // must outlast it.
  const EmbeddedAsset& asset = find_asset(webkit_uri_scheme_request_get_path(request));
  // The bytes live in the executable; the stream inflates them as WebKit reads.
  auto compressed = adopt(g_memory_input_stream_new_from_data(
      asset.gzip.data(), static_cast<gssize>(asset.gzip.size()), nullptr));
  auto decompressor = adopt(g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP));
  auto stream =
      adopt(g_converter_input_stream_new(compressed.get(), G_CONVERTER(decompressor.get())));
  // The length given is asset.size and not gzip.size(), because the stream yields inflated bytes.
  auto response =
      adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(asset.size)));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  // The C call needs a null-terminated string.
  const std::string mime(asset.mime);
  webkit_uri_scheme_response_set_content_type(response.get(), mime.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_app_request(WebKitURISchemeRequest* request, gpointer /*data*/) {
  // WebKit calls this from C code, which an exception must not unwind through.
  try {
    answer_asset(request);
  } catch (...) {
    // Still one answer: the page's load fails instead of waiting.
    log_line("asset request failed");
    const GErrorPtr error{
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the asset could not be read")};
    webkit_uri_scheme_request_finish_error(request, error.get());
  }
}

}  // namespace

void register_app_scheme(WebKitWebContext* context) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // These traits belong to the context's security manager and are separate from the handler, so
  // each context needs all three registrations.
  webkit_security_manager_register_uri_scheme_as_secure(security, config::kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config::kAppScheme);
  webkit_web_context_register_uri_scheme(context, config::kAppScheme, on_app_request, nullptr,
                                         nullptr);
}

}  // namespace brevora::platform
