#pragma once
// Minisign signatures checked with libsodium: Ed25519 over the message ("Ed", legacy) or over its
// BLAKE2b-512 hash ("ED", prehashed), plus the global signature over the trusted comment.
// Pure functions; every failure is a text that mentions the signature.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace brevora::updater {

struct PublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

struct Signature {
  bool prehashed = false;
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;
  std::array<unsigned char, 64> global_signature{};
};

// The text of a minisign public-key file (comment line and key line), or the key line alone.
Result<PublicKey> parse_public_key(std::string_view text);
// The build setting: Base64 of the two-line public-key file.
Result<PublicKey> decode_public_key_setting(std::string_view base64);

// The text of a .minisig file (four lines).
Result<Signature> parse_signature(std::string_view text);
// The manifest's form: Base64 of the .minisig file.
Result<Signature> decode_signature_field(std::string_view base64);

// Key id as minisign prints it (hex, most significant byte first).
std::string key_id_hex(const std::array<unsigned char, 8>& id);

Result<void> verify(const PublicKey& key, const Signature& sig, std::string_view message);

// The key id and the global signature over the trusted comment: the comment can then be
// trusted before the file itself has arrived.
Result<void> verify_trusted_comment(const PublicKey& key, const Signature& sig);

// The version a trusted comment names: its last word, after the word "version" ("<archive>
// version 0.3.6", as the release script writes it); nullopt when it names none.
std::optional<std::string> signed_version(std::string_view trusted_comment);

// The signed version must be exactly the one the manifest offers, and above the running one:
// the manifest itself is signed by nothing.
Result<void> check_signed_version(const Signature& sig, std::string_view manifest_version,
                                  std::string_view current_version);

// Checks a prehashed signature over bytes fed in as they arrive, so the download need not be
// read back. Legacy signatures need the whole message: use verify_file for them.
class StreamVerifier {
 public:
  // Fails for a legacy signature or another key.
  static Result<StreamVerifier> start(const PublicKey& key, const Signature& sig);
  void update(std::string_view bytes);
  Result<void> finish();

 private:
  struct HashState;
  StreamVerifier(const PublicKey& key, const Signature& sig, std::shared_ptr<HashState> state)
      : key_(key), sig_(sig), state_(std::move(state)) {}
  PublicKey key_;
  Signature sig_;
  std::shared_ptr<HashState> state_;
};
// Streams the file for prehashed signatures; reads it whole for legacy ones.
Result<void> verify_file(const PublicKey& key, const Signature& sig,
                         const std::filesystem::path& file);

}  // namespace brevora::updater
