/*
 * Checks the store's rules and the texts of its commands without a keyring. The StoreCommands
 * fixture sends commands through a real router to a store over a MemoryBackend, while the tests
 * plant items, set failures and read call counts directly on that backend. The remaining tests
 * build their own stores to cover a bind that failed, one that is still running and one that never
 * took place.
 */
#include "session_store/session_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "session_store/memory_backend.h"
#include "session_store/session_store_commands.h"

namespace brevora::session_store {
namespace {

const StoredToken kAcme{"tok-acme", 1767225600000, "org-acme", "Acme", "u1", "a@x.io", "c1"};
const StoredToken kBeta{"tok-beta", 1767229200000, "org-beta", "Beta", "u1", "a@x.io", "c1"};

// Runs the store's commands through the router against an in-memory backend.
class StoreCommands : public ::testing::Test {
 protected:
  StoreCommands() {
    auto owned = std::make_unique<MemoryBackend>();
    // The pointer is taken before ownership moves to the store, and stays good while the store
    // holds the backend.
    backend_ = owned.get();
    store_.emplace(std::move(owned));
    // The handlers keep a reference to this store object, so a test must not emplace store_ again
    // after this.
    register_session_store_commands(router_, *store_);
  }

  // These commands are synchronous, so the callback has to run before dispatch returns. If it does
  // not, the failure is recorded and an error result stands in, which lets the test carry on
  // without throwing.
  CommandResult call(std::string_view name, const Json& args = Json::object()) {
    std::optional<CommandResult> result;
    router_.dispatch(name, args, CallContext{"main"},
                     [&](CommandResult r) { result = std::move(r); });
    EXPECT_TRUE(result.has_value()) << name << " did not answer inside the call";
    return result.value_or(fail("no answer"));
  }
  static Json value(const CommandResult& r) {
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
    return r ? std::get<Json>(*r) : Json("<error>");
  }
  static std::string error(const CommandResult& r) {
    EXPECT_FALSE(r.has_value());
    return r ? "<success>" : r.error();
  }

  CommandRouter router_;
  MemoryBackend* backend_ = nullptr;
  std::optional<SessionStore> store_;
};

TEST_F(StoreCommands, SaveThenLoad) {
  EXPECT_EQ(value(call("save_token", {{"token", to_json(kAcme)}})), Json(nullptr));
  EXPECT_EQ(backend_->items.at("org-acme"), encode_token(kAcme).value());
  EXPECT_EQ(value(call("load_token", {{"orgId", "org-acme"}})), to_json(kAcme));
  // The page receives the fields in the record's own order, exactly as they are stored.
  EXPECT_EQ(value(call("load_token", {{"orgId", "org-acme"}})).dump(), encode_token(kAcme).value());
}

TEST_F(StoreCommands, SavingTwiceKeepsOneItemWithTheSecondRecord) {
  StoredToken renewed = kAcme;
  renewed.access_token = "tok-acme-2";
  call("save_token", {{"token", to_json(kAcme)}});
  call("save_token", {{"token", to_json(renewed)}});
  // Both records share one org_id and so one account; a second entry would mean that the key
  // depends on something else in the record.
  EXPECT_EQ(backend_->items.size(), 1U);
  EXPECT_EQ(value(call("load_token", {{"orgId", "org-acme"}})), to_json(renewed));
}

TEST_F(StoreCommands, TwoWorkspacesSideBySide) {
  call("save_token", {{"token", to_json(kAcme)}});
  call("save_token", {{"token", to_json(kBeta)}});
  EXPECT_EQ(value(call("load_token", {{"orgId", "org-acme"}})), to_json(kAcme));
  EXPECT_EQ(value(call("load_token", {{"orgId", "org-beta"}})), to_json(kBeta));
  // Clearing one workspace must leave the other's record alone, which the last load confirms.
  EXPECT_EQ(value(call("clear_token", {{"orgId", "org-acme"}})), Json(nullptr));
  EXPECT_EQ(value(call("load_token", {{"orgId", "org-acme"}})), Json(nullptr));
  EXPECT_EQ(value(call("load_token", {{"orgId", "org-beta"}})), to_json(kBeta));
}

TEST_F(StoreCommands, MissingItemsReadAndClearAsNull) {
  // An absent item is an ordinary answer: value() would record a failure if any of these commands
  // returned an error.
  EXPECT_EQ(value(call("load_token", {{"orgId", "nobody"}})), Json(nullptr));
  EXPECT_EQ(value(call("get_active_org")), Json(nullptr));
  EXPECT_EQ(value(call("clear_token", {{"orgId", "nobody"}})), Json(nullptr));
  EXPECT_EQ(value(call("clear_active_org")), Json(nullptr));
}

TEST_F(StoreCommands, ADamagedSecretLoadsAsNullAndStays) {
  // A complete record with a field nested past the JSON depth limit is damaged too.
  std::string deep = to_json(kAcme).dump();
  // Dropping the closing brace lets another field be appended before the object is closed again.
  // The text stays well-formed, so the 100000 nested arrays are the only reason to refuse it.
  deep.pop_back();
  deep += ",\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // The cases fail at different points: "{}" lacks every field, "garbage" does not parse, and the
  // third is turned down for its missing org_id before the type of expires_at is looked at.
  for (const std::string& damaged :
       {std::string("{}"), std::string("garbage"),
        std::string(R"({"access_token":"t","expires_at":"soon"})"), deep}) {
    // Planted directly in the map, since save_token would refuse to write such a record.
    backend_->items["org-x"] = damaged;
    // Prints the size on failure, because the nested case is over 200000 characters long.
    EXPECT_EQ(value(call("load_token", {{"orgId", "org-x"}})), Json(nullptr)) << damaged.size();
    EXPECT_EQ(backend_->items.at("org-x"), damaged);
  }
}

TEST_F(StoreCommands, UnknownStoredFieldsAreIgnored) {
  Json stored = to_json(kAcme);
  stored["scope"] = "tasks";
  backend_->items["org-acme"] = stored.dump();
  // token_from_json copies only the fields it knows, so "scope" is dropped on load and the answer
  // equals the plain record.
  EXPECT_EQ(value(call("load_token", {{"orgId", "org-acme"}})), to_json(kAcme));
}

TEST_F(StoreCommands, ActiveOrgIsReturnedExactlyAsStored) {
  for (const char* id : {"org-acme", "  spaced id \n", "", "ünïcode"}) {
    EXPECT_EQ(value(call("set_active_org", {{"orgId", id}})), Json(nullptr));
    EXPECT_EQ(value(call("get_active_org")), Json(id));
  }
  // Each round overwrote the same entry, so one is left however many ids were set.
  EXPECT_EQ(backend_->items.count("active-org"), 1U);
  EXPECT_EQ(value(call("clear_active_org")), Json(nullptr));
  EXPECT_EQ(value(call("get_active_org")), Json(nullptr));
}

TEST_F(StoreCommands, ASaveWithAnIncompleteRecordIsRefusedBeforeWriting) {
  for (const char* field :
       {"access_token", "expires_at", "org_id", "org_name", "user_id", "email", "client_id"}) {
    // A fresh copy each round, so exactly one field is missing and the error must name it.
    Json token = to_json(kAcme);
    token.erase(field);
    EXPECT_EQ(error(call("save_token", {{"token", token}})),
              std::string("invalid args `token` for command `save_token`: missing field `") +
                  field + "`");
  }
  // Every field is present and the text fields are still strings, so the check gets as far as
  // expires_at.
  Json mistyped = to_json(kAcme);
  mistyped["expires_at"] = "tomorrow";
  EXPECT_EQ(error(call("save_token", {{"token", mistyped}})),
            "invalid args `token` for command `save_token`: invalid type for field "
            "`expires_at`: expected a signed 64-bit integer");
  // A token that is not an object and one that is absent are both refused. Only the argument's
  // name is looked for, leaving the rest of the wording free to change.
  EXPECT_NE(error(call("save_token", {{"token", "tok"}})).find("`token`"), std::string::npos);
  EXPECT_NE(error(call("save_token", Json::object())).find("`token`"), std::string::npos);
  // The backend counts failed attempts too, so zero shows that no refused save got as far as a
  // write.
  EXPECT_EQ(backend_->writes, 0);
  EXPECT_TRUE(backend_->items.empty());
}

TEST_F(StoreCommands, ArgumentsAreCheckedByName) {
  // The argument is orgId; the record's own spelling, org_id, is not accepted in its place.
  EXPECT_NE(error(call("load_token", {{"org_id", "org-acme"}})).find("orgId"), std::string::npos);
  EXPECT_NE(error(call("set_active_org", {{"orgId", 7}})).find("orgId"), std::string::npos);
  EXPECT_EQ(backend_->reads + backend_->writes + backend_->removes, 0);
}

TEST_F(StoreCommands, StoreFailuresCarryTheirOwnTexts) {
  // The items are planted first, so each failure can only come from the causes set below and not
  // from a missing entry.
  backend_->items["org-acme"] = encode_token(kAcme).value();
  backend_->items["active-org"] = "org-acme";
  backend_->read_error = "locked";
  backend_->write_error = "denied";
  backend_->remove_error = "gone away";
  // The commands run while this array is being built, so the three causes have to be set before
  // it.
  const std::pair<CommandResult, const char*> cases[] = {
      {call("save_token", {{"token", to_json(kAcme)}}),
       "Could not save the session securely: denied"},
      {call("load_token", {{"orgId", "org-acme"}}), "Could not read the secure store: locked"},
      {call("clear_token", {{"orgId", "org-acme"}}), "Could not clear the session: gone away"},
      {call("set_active_org", {{"orgId", "org-acme"}}),
       "Could not remember the selected organization: denied"},
      {call("get_active_org"), "Could not read the selected organization: locked"},
      {call("clear_active_org"), "Could not clear the selected organization: gone away"},
  };
  for (const auto& [result, text] : cases) {
    EXPECT_EQ(error(result), text);
  }
}

// The router and token_from_json only ask for a string here; the refusal comes from open_entry,
// before the backend is called.
TEST_F(StoreCommands, AnEmptyAccountIsRefusedByTheStore) {
  StoredToken nameless = kAcme;
  nameless.org_id = "";
  EXPECT_EQ(error(call("save_token", {{"token", to_json(nameless)}})),
            "Could not open the secure store: the account name is empty");
  EXPECT_EQ(error(call("load_token", {{"orgId", ""}})),
            "Could not open the secure store: the account name is empty");
  EXPECT_TRUE(backend_->items.empty());
}

TEST(UnavailableStore, EveryCommandFailsWithTheOpenText) {
  CommandRouter router;
  SessionStore store = SessionStore::unavailable("no session bus");
  register_session_store_commands(router, store);
  // Covers all six commands with well-formed arguments, so that the store, not the argument check,
  // is what fails them.
  const std::pair<const char*, Json> calls[] = {
      {"save_token", {{"token", to_json(kAcme)}}}, {"load_token", {{"orgId", "org-acme"}}},
      {"clear_token", {{"orgId", "org-acme"}}},    {"set_active_org", {{"orgId", "org-acme"}}},
      {"get_active_org", Json::object()},          {"clear_active_org", Json::object()},
  };
  for (const auto& [name, args] : calls) {
    std::optional<CommandResult> result;
    router.dispatch(name, args, CallContext{"main"},
                    [&](CommandResult r) { result = std::move(r); });
    ASSERT_TRUE(result.has_value()) << name;
    ASSERT_FALSE(result->has_value()) << name;
    EXPECT_EQ(result->error(), "Could not open the secure store: no session bus") << name;
  }
}

// The bind runs on its own thread; the first operation waits for whatever it ends with.
TEST(BindingStore, TheFirstOperationWaitsForTheBind) {
  std::promise<void> release;
  // The future is shared because std::function needs a copyable callable, and a plain std::future
  // can only be moved.
  SessionStore bound =
      SessionStore::binding([gate = release.get_future().share()]() -> BoundBackend {
        gate.wait();
        auto backend = std::make_unique<MemoryBackend>();
        backend->items["active-org"] = "org-acme";
        return std::unique_ptr<CredentialBackend>(std::move(backend));
      });
  // Releases the bind from another thread after a short delay, so the read below normally starts
  // while the bind is still blocked. Had it not waited, it would find no backend and fail.
  std::thread later([&release] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release.set_value();
  });
  EXPECT_EQ(bound.get_active_org().value(), std::optional<std::string>("org-acme"));
  // A thread that is still joinable when destroyed ends the program, so it is joined before
  // leaving the scope.
  later.join();
  EXPECT_TRUE(bound.available());

  SessionStore failed = SessionStore::binding([]() -> BoundBackend { return fail("no daemon"); });
  EXPECT_FALSE(failed.available());
  // available() has already collected the failed bind; this shows that its cause is kept for later
  // operations.
  EXPECT_EQ(failed.save_token(kAcme).error(), "Could not open the secure store: no daemon");
}

}  // namespace
}  // namespace brevora::session_store
