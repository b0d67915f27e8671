#pragma once
// Minisign signatures checked with libsodium: Ed25519 over the message ("Ed", legacy) or over its
// BLAKE2b-512 hash ("ED", prehashed), plus the global signature over the trusted comment.
// Pure functions; every failure is a text that mentions the signature.

#include <array>
#include <cstdint>
#include <filesystem>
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
// Streams the file for prehashed signatures; reads it whole for legacy ones.
Result<void> verify_file(const PublicKey& key, const Signature& sig,
                         const std::filesystem::path& file);

}  // namespace brevora::updater
