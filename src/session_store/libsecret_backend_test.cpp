// Runs against a real Secret Service: scripts/with-keyring.sh starts an unlocked
// gnome-keyring-daemon in a private D-Bus session around this binary (see CMakeLists.txt).
#include "session_store/libsecret_backend.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <optional>

#include "session_store/session_store.h"
#include "session_store/session_store_commands.h"

namespace brevora::session_store {
namespace {

// The access tokens start with "secret-", a marker that the tests search for in logged output and
// error texts, so a leaked token shows up.
const StoredToken kAcme{
    "secret-acme-token", 1767225600000, "org-acme", "Acme", "u1", "a@x.io", "c1"};
const StoredToken kBeta{
    "secret-beta-token", 1767229200000, "org-beta", "Beta", "u1", "a@x.io", "c1"};

// Items carrying service = com.brevora.tasks and the given account, found with no schema.
int count_items(const char* account) {
  GError* error = nullptr;
  // The table is made without destroy functions, so it only borrows its keys and values; account
  // has to stay valid until the table is released. The casts are needed because the insert call
  // takes non-const pointers.
  GHashTable* attrs = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attrs, const_cast<char*>("service"), const_cast<char*>("com.brevora.tasks"));
  g_hash_table_insert(attrs, const_cast<char*>("account"), const_cast<char*>(account));
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  // SECRET_SEARCH_ALL asks for every match. Without it the search stops at one item, and a
  // duplicate left by a save would go unnoticed.
  GList* items =
      secret_service_search_sync(service, nullptr, attrs, SECRET_SEARCH_ALL, nullptr, &error);
  const int count = static_cast<int>(g_list_length(items));
  // The list and the reference held on each item are released together, which is why the count is
  // taken first.
  g_list_free_full(items, g_object_unref);
  g_object_unref(service);
  g_hash_table_unref(attrs);
  if (error != nullptr) {
    // A non-fatal failure is recorded here because the fatal ASSERT macros return without a value
    // and cannot be used in a function that returns int.
    ADD_FAILURE() << error->message;
    g_error_free(error);
  }
  return count;
}

// Gives each test a store over the real keyring, plus a direct pointer to the backend beneath it
// for planting and inspecting raw secrets. Items live in the keyring rather than in the fixture,
// so they would carry over from one test to the next if SetUp did not remove them.
class KeyringStore : public ::testing::Test {
 protected:
  void SetUp() override {
    auto backend = LibsecretBackend::connect();
    ASSERT_TRUE(backend.has_value()) << backend.error();
    // Taken before the move below empties the unique_ptr. The backend object itself stays where it
    // is, so the pointer is good for as long as store_ holds it.
    backend_ = backend->get();
    store_.emplace(std::move(*backend));
    // These are the accounts the fixture's tests write to; a test that uses another one should add
    // it here. Removing an absent item has to succeed, or the first run on a fresh keyring would
    // stop here.
    for (const char* account : {"org-acme", "org-beta", "org-x", "active-org"}) {
      ASSERT_TRUE(backend_->remove(account).has_value());
    }
  }
  CredentialBackend* backend_ = nullptr;
  std::optional<SessionStore> store_;
};

// Standard error is captured before the first save, so the check at the end covers the whole run
// of saves and loads.
TEST_F(KeyringStore, SavesLoadsAndReplacesOneItemPerWorkspace) {
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(store_->save_token(kAcme).has_value());
  StoredToken renewed = kAcme;
  renewed.access_token = "secret-acme-token-2";
  ASSERT_TRUE(store_->save_token(renewed).has_value());
  ASSERT_TRUE(store_->save_token(kBeta).has_value());
  // A load alone could not tell replacement from a second item beside the first; the count can.
  EXPECT_EQ(count_items("org-acme"), 1);
  EXPECT_EQ(store_->load_token("org-acme").value(), renewed);
  EXPECT_EQ(store_->load_token("org-beta").value(), kBeta);
  // Reading below the store shows that the secret is exactly the encoded record, with nothing
  // wrapped around it.
  EXPECT_EQ(backend_->read("org-acme").value(), encode_token(renewed).value());
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(logged.find("secret-"), std::string::npos) << logged;
}

TEST_F(KeyringStore, ClearsAndMissingItems) {
  ASSERT_TRUE(store_->save_token(kAcme).has_value());
  ASSERT_TRUE(store_->save_token(kBeta).has_value());
  ASSERT_TRUE(store_->clear_token("org-acme").has_value());
  EXPECT_EQ(count_items("org-acme"), 0);
  // value() unwraps the Result, so this expects a successful read that found nothing, not a failed
  // one.
  EXPECT_EQ(store_->load_token("org-acme").value(), std::nullopt);
  EXPECT_EQ(store_->load_token("org-beta").value(), kBeta);
  EXPECT_TRUE(store_->clear_token("org-acme").has_value());  // already gone
  EXPECT_TRUE(store_->clear_active_org().has_value());
  EXPECT_EQ(store_->get_active_org().value(), std::nullopt);
}

// "{}" is valid JSON but has none of the record's fields, so decode_token gives nullopt. The
// second read, past the store, shows that loading did not delete or rewrite the item.
TEST_F(KeyringStore, DamagedSecretReadsAsNullAndIsKept) {
  ASSERT_TRUE(backend_->write("org-x", "{}").has_value());
  EXPECT_EQ(store_->load_token("org-x").value(), std::nullopt);
  EXPECT_EQ(backend_->read("org-x").value(), "{}");
}

TEST_F(KeyringStore, BytesThatAreNotTextReadAsDamagedAndEveryCommandAnswers) {
  CommandRouter router;
  register_session_store_commands(router, *store_);
  // Bytes 0xFF and 0xFE never occur in UTF-8, and 0xC3 opens a two-byte sequence that "(" cannot
  // continue.
  const std::string not_text = "org-\xff\xfe\xc3(";
  std::string record = encode_token(kAcme).value();
  // The search is case-sensitive, so it passes over "org-acme" and lands on the organization name.
  // The rest of the record stays well-formed, leaving the bad byte as the only damage.
  record.replace(record.find("Acme"), 4, "\xc3(cme");
  const struct {
    const char* account;
    std::string secret;
    const char* command;
    Json args;
  } cases[] = {
      {"active-org", not_text, "get_active_org", Json::object()},
      {"org-acme", record, "load_token", {{"orgId", "org-acme"}}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(backend_->write(c.account, c.secret).has_value());
    std::optional<CommandResult> result;
    router.dispatch(c.command, c.args, CallContext{"main"},
                    [&](CommandResult r) { result = std::move(r); });
    // Both levels are checked before the double dereference below: that the handler answered
    // during dispatch, and that its answer is a success.
    ASSERT_TRUE(result && result->has_value()) << c.command;
    const Json& value = std::get<Json>(**result);
    EXPECT_EQ(value, Json(nullptr)) << c.command;
    // dump() throws on a string that is not UTF-8, so this would catch stored bytes being passed
    // on in the answer.
    EXPECT_NO_THROW((void)value.dump()) << c.command;
    EXPECT_EQ(backend_->read(c.account).value(), c.secret) << "the damaged item is kept";
  }
}

TEST_F(KeyringStore, ActiveOrgRoundTripsExactly) {
  // The outer blanks, the tab and the non-ASCII letters would reveal any trimming or re-encoding
  // on the way in or out.
  for (const char* id : {"org-acme", " padded\t", "ünïcode-✓"}) {
    ASSERT_TRUE(store_->set_active_org(id).has_value());
    EXPECT_EQ(store_->get_active_org().value(), std::optional<std::string>(id));
  }
  EXPECT_EQ(count_items("active-org"), 1);
}

TEST_F(KeyringStore, CommandsThroughTheRouter) {
  CommandRouter router;
  register_session_store_commands(router, *store_);
  // Relies on the handler running inside dispatch; if it did not, value() on the empty optional
  // would throw and fail the test.
  const auto call = [&](std::string_view name, const Json& args) {
    std::optional<CommandResult> result;
    router.dispatch(name, args, CallContext{"main"},
                    [&](CommandResult r) { result = std::move(r); });
    return std::move(result).value();
  };
  EXPECT_EQ(std::get<Json>(call("save_token", {{"token", to_json(kAcme)}}).value()), Json(nullptr));
  EXPECT_EQ(std::get<Json>(call("set_active_org", {{"orgId", "org-acme"}}).value()), Json(nullptr));
  EXPECT_EQ(std::get<Json>(call("get_active_org", Json::object()).value()), Json("org-acme"));
  EXPECT_EQ(std::get<Json>(call("load_token", {{"orgId", "org-acme"}}).value()), to_json(kAcme));
  // SetUp removed org-beta and this test does not save it, so the answer is null rather than an
  // error.
  EXPECT_EQ(std::get<Json>(call("load_token", {{"orgId", "org-beta"}}).value()), Json(nullptr));
}

// Runs in a keyring session of its own (see CMakeLists.txt): the collection stays locked, and
// no unlock prompt can be shown there.
TEST(LockedKeyring, ReadsAndWritesFailWithTheirTexts) {
  auto backend = LibsecretBackend::connect();
  ASSERT_TRUE(backend.has_value()) << backend.error();
  SessionStore store(std::move(*backend));
  // Saved while the keyring is still open, so that the reads further down meet items that exist
  // but are locked.
  ASSERT_TRUE(store.save_token(kAcme).has_value());
  ASSERT_TRUE(store.set_active_org("org-acme").has_value());

  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  ASSERT_NE(service, nullptr);
  SecretCollection* login = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_NE(login, nullptr);
  // The list only borrows the collection: g_list_free releases the node alone, and login needs its
  // own unref after the lock call.
  GList* objects = g_list_append(nullptr, login);
  // The call returns how many objects it locked, so zero fails the assertion.
  ASSERT_TRUE(secret_service_lock_sync(service, objects, nullptr, nullptr, &error));
  g_list_free(objects);
  g_object_unref(login);
  g_object_unref(service);

  const auto loaded = store.load_token("org-acme");
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error(), "Could not read the secure store: the keyring is locked");
  const auto active = store.get_active_org();
  ASSERT_FALSE(active.has_value());
  EXPECT_TRUE(active.error().starts_with("Could not read the selected organization: "));
  StoredToken other = kBeta;
  const auto saved = store.save_token(other);
  ASSERT_FALSE(saved.has_value());
  EXPECT_TRUE(saved.error().starts_with("Could not save the session securely: ")) << saved.error();
  // The token being saved holds the marker, so this shows that the failure text does not quote the
  // record.
  EXPECT_EQ(saved.error().find("secret-"), std::string::npos);
}

// Passes only where the Secret Service cannot be reached. The capture has to start before the
// bind, whose thread may log at once, and may end only after available() has waited for that
// thread.
TEST(NoSecretService, StartsWithoutAStoreAndSaysSoOnce) {
  ::testing::internal::CaptureStderr();
  SessionStore store = bind_session_store();
  EXPECT_FALSE(store.available());  // waits for the bind
  const std::string logged = ::testing::internal::GetCapturedStderr();
  const std::string prefix =
      "[brevora-tasks] secure store unavailable: Could not open the Keychain: ";
  // Fatal, because the substr below counts on the prefix and the newline being there.
  ASSERT_TRUE(logged.starts_with(prefix)) << logged;
  ASSERT_TRUE(logged.ends_with("\n"));
  // The extra 1 drops the newline: for the cause "no bus", the text after the prefix is 7
  // characters long and 6 are kept.
  const std::string cause = logged.substr(prefix.size(), logged.size() - prefix.size() - 1);
  EXPECT_FALSE(cause.empty());
  EXPECT_EQ(logged.find('\n'), logged.size() - 1);  // one line
  // The logged cause is kept by the store and repeated by later operations, so the log and the
  // user's text agree.
  EXPECT_EQ(store.get_active_org().error(), "Could not open the secure store: " + cause);
  EXPECT_EQ(store.save_token(kAcme).error(), "Could not open the secure store: " + cause);
}

}  // namespace
}  // namespace brevora::session_store
