#include "session_store/libsecret_backend.h"

#include <libsecret/secret.h>

#include <string>

#include "lib/gobject_ptr.h"

namespace brevora::session_store {
namespace {

struct ItemListFree {
  void operator()(GList* p) const noexcept { g_list_free_full(p, g_object_unref); }
};
using SecretValuePtr = GOwned<SecretValue, secret_value_unref>;

// Matched by service and account only (not by schema name), so items stay readable whatever
// wrote them under those two attributes.
const SecretSchema* schema() {
  static const SecretSchema kSchema = {"com.brevora.tasks.Session",
                                       SECRET_SCHEMA_DONT_MATCH_NAME,
                                       {
                                           {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       },
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  return &kSchema;
}

GHashTablePtr attributes(const std::string& account) {
  GHashTablePtr table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(table.get(), g_strdup("service"), g_strdup(std::string(kService).c_str()));
  g_hash_table_insert(table.get(), g_strdup("account"), g_strdup(account.c_str()));
  return table;
}

std::string error_text(GError* error) {
  return error != nullptr && error->message != nullptr ? error->message : "unknown error";
}

std::string label_for(const std::string& account) {
  return account == "active-org" ? "Brevora Tasks: selected workspace"
                                 : "Brevora Tasks session (" + account + ")";
}

}  // namespace

struct LibsecretBackend::Impl {
  GPtr<SecretService> service;
};

LibsecretBackend::LibsecretBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
LibsecretBackend::~LibsecretBackend() = default;

std::shared_ptr<void> LibsecretBackend::prepare_connect() {
  g_type_class_unref(g_type_class_ref(SECRET_TYPE_SERVICE));
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) {
    return nullptr;  // connect() reports why
  }
  return {bus, g_object_unref};
}

Result<std::unique_ptr<LibsecretBackend>> LibsecretBackend::connect() {
  GError* raw = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
  const GErrorPtr error(raw);
  if (service == nullptr) {
    return fail(error_text(error.get()));
  }
  auto impl = std::make_unique<Impl>();
  impl->service.reset(service);
  return std::unique_ptr<LibsecretBackend>(new LibsecretBackend(std::move(impl)));
}

Result<std::optional<std::string>> LibsecretBackend::read(std::string_view account) {
  const auto attrs = attributes(std::string(account));
  GError* raw = nullptr;
  // A search (rather than a plain lookup) tells a locked item apart from a missing one: a
  // lookup answers "nothing" for both when the unlock prompt is dismissed.
  GList* found = secret_service_search_sync(
      impl_->service.get(), schema(), attrs.get(),
      static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
      &raw);
  const GErrorPtr error(raw);
  const std::unique_ptr<GList, ItemListFree> items(found);
  if (error) {
    return fail(error_text(error.get()));
  }
  if (!items) {
    return std::optional<std::string>();
  }
  auto* item = static_cast<SecretItem*>(items->data);
  if (secret_item_get_locked(item)) {
    return fail("the keyring is locked");
  }
  const SecretValuePtr value(secret_item_get_secret(item));
  if (!value) {
    return fail("the secret could not be retrieved");
  }
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  return std::optional<std::string>(std::string(bytes, length));
}

Result<void> LibsecretBackend::write(std::string_view account, std::string_view secret) {
  const std::string name(account);
  const auto attrs = attributes(name);
  const SecretValuePtr value(
      secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  GError* raw = nullptr;
  const gboolean ok = secret_service_store_sync(impl_->service.get(), schema(), attrs.get(),
                                                SECRET_COLLECTION_DEFAULT, label_for(name).c_str(),
                                                value.get(), nullptr, &raw);
  const GErrorPtr error(raw);
  if (!ok) {
    return fail(error_text(error.get()));
  }
  return {};
}

Result<void> LibsecretBackend::remove(std::string_view account) {
  const auto attrs = attributes(std::string(account));
  GError* raw = nullptr;
  // FALSE without an error means nothing matched: already gone.
  secret_service_clear_sync(impl_->service.get(), schema(), attrs.get(), nullptr, &raw);
  const GErrorPtr error(raw);
  if (error) {
    return fail(error_text(error.get()));
  }
  return {};
}

}  // namespace brevora::session_store
