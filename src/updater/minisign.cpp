/*
 * Checks minisign signatures on updates with libsodium. The decode functions remove an outer
 * Base64 layer and hand the text to the parsers, which fill the fixed-size fields of PublicKey and
 * Signature. A full check then compares key ids, tests the file signature and last the global
 * signature over the trusted comment. verify, verify_file and StreamVerifier differ in how the
 * bytes are gathered and meet in check_digest_or_message. check_signed_version reads the comment
 * without checking any signature, so its answer counts only once the comment has been verified.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "updater/semver.h"

namespace brevora::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

void ensure_sodium() {
  // libsodium has to be initialised before its other functions are used. The static local runs
  // this once, even if several threads arrive together.
  static const int ready = sodium_init();
  (void)ready;  // 1 ("already initialised") is as good as 0; -1 cannot happen on Linux
}

Result<std::string> base64_decode(std::string_view text, const char* ignore) {
  ensure_sodium();
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, sodium_base642bin succeeds even when it stops at a foreign character, so
  // end must also have reached the end of the text. Otherwise "QUJD!" would pass as the bytes of
  // "QUJD".
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), ignore, &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return fail("not valid Base64");
  }
  out.resize(len);
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) {
    s.remove_suffix(1);
  }
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
    s.remove_prefix(1);
  }
  return s;
}

// Lines without their line ends; a trailing empty line is dropped.
std::vector<std::string_view> split_lines(std::string_view text) {
  // The views point into the caller's text, which must outlive them. Blank lines stay as empty
  // entries, so an index is a line's place in the file.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    if (nl == std::string_view::npos) {
      break;
    }
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// Reads N bytes of src without a bounds check, so callers test the decoded size first.
template <std::size_t N>
void copy_into(std::array<unsigned char, N>& dst, std::string_view src) {
  for (std::size_t i = 0; i < N; ++i) {
    dst[i] = static_cast<unsigned char>(src[i]);
  }
}

bool ed25519_ok(const std::array<unsigned char, 64>& sig, const unsigned char* msg, std::size_t len,
                const PublicKey& key) {
  return crypto_sign_verify_detached(sig.data(), msg, len, key.key.data()) == 0;
}

// The signed bytes are the file signature followed by the comment without its prefix, which ties
// the comment to one file. For "fixture legacy" that is 64 + 14 = 78 bytes.
Result<void> check_global(const PublicKey& key, const Signature& sig) {
  std::string signed_part(reinterpret_cast<const char*>(sig.signature.data()),
                          sig.signature.size());
  signed_part += sig.trusted_comment;
  if (!ed25519_ok(sig.global_signature, reinterpret_cast<const unsigned char*>(signed_part.data()),
                  signed_part.size(), key)) {
    return fail(
        "The signature verification failed: the trusted comment does not match its "
        "signature");
  }
  return {};
}

// Another key's signature would fail the Ed25519 check anyway; this test gives an error that names
// both keys. Equal ids prove nothing yet.
Result<void> check_key_id(const PublicKey& key, const Signature& sig) {
  if (sig.key_id != key.key_id) {
    return fail("The signature verification failed: the signature was made with another key (" +
                key_id_hex(sig.key_id) + ", expected " + key_id_hex(key.key_id) + ")");
  }
  return {};
}

// Takes the message for a legacy signature, its hash for a prehashed one. The file's signature is
// tested first, so a changed file is reported as such.
Result<void> check_digest_or_message(const PublicKey& key, const Signature& sig,
                                     const unsigned char* data, std::size_t len) {
  if (!ed25519_ok(sig.signature, data, len, key)) {
    return fail("The signature verification failed: the file does not match its signature");
  }
  return check_global(key, sig);
}

}  // namespace

std::string key_id_hex(const std::array<unsigned char, 8>& id) {
  std::string out;
  // The id is stored least significant byte first: the one printed as F253CA84D7B62414 begins with
  // 0x14 in the array.
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", *it);
    out += buf;
  }
  return out;
}

Result<PublicKey> parse_public_key(std::string_view text) {
  std::string_view key_line;
  for (auto line : split_lines(text)) {
    line = trim(line);
    if (line.empty() || line.starts_with(kUntrustedPrefix)) {
      continue;
    }
    key_line = line;
    break;
  }
  auto raw = base64_decode(key_line, nullptr);
  // 2 bytes of algorithm, 8 of key id and 32 of key make 42. Text without a key line decodes to
  // zero bytes and is refused here, before anything is sliced.
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) {
    return fail("the update public key is not a minisign public key");
  }
  PublicKey key;
  copy_into(key.key_id, std::string_view(*raw).substr(2, 8));
  copy_into(key.key, std::string_view(*raw).substr(10, 32));
  return key;
}

Result<PublicKey> decode_public_key_setting(std::string_view base64) {
  auto text = base64_decode(trim(base64), " \r\n\t");
  if (!text) {
    return fail("the update public key is not Base64 of a minisign public-key file");
  }
  return parse_public_key(*text);
}

Result<Signature> parse_signature(std::string_view text) {
  const auto lines = split_lines(text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix)) {
    return fail("the signature is not a minisign signature file");
  }
  auto raw = base64_decode(trim(lines[1]), nullptr);
  if (!raw || raw->size() != 74) {
    return fail("the signature line of the minisign signature is malformed");
  }
  Signature sig;
  if (raw->compare(0, 2, "ED") == 0) {
    sig.prehashed = true;
  } else if (raw->compare(0, 2, "Ed") != 0) {
    return fail("the signature uses an unsupported minisign algorithm");
  }
  copy_into(sig.key_id, std::string_view(*raw).substr(2, 8));
  copy_into(sig.signature, std::string_view(*raw).substr(10, 64));
  // Left untrimmed, trailing spaces included, because check_global needs exactly the bytes that
  // were signed.
  sig.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  auto global = base64_decode(trim(lines[3]), nullptr);
  if (!global || global->size() != 64) {
    return fail("the trusted comment signature of the minisign signature is malformed");
  }
  copy_into(sig.global_signature, *global);
  return sig;
}

Result<Signature> decode_signature_field(std::string_view base64) {
  auto text = base64_decode(trim(base64), " \r\n\t");
  if (!text) {
    return fail("the signature is not Base64 of a minisign signature file");
  }
  return parse_signature(*text);
}

Result<void> verify(const PublicKey& key, const Signature& sig, std::string_view message) {
  ensure_sodium();
  if (auto ok = check_key_id(key, sig); !ok) {
    return ok;
  }
  const auto* data = reinterpret_cast<const unsigned char*>(message.data());
  if (!sig.prehashed) {
    return check_digest_or_message(key, sig, data, message.size());
  }
  // The digest length is a parameter of BLAKE2b itself, so StreamVerifier and verify_file must ask
  // for the same 64 bytes, or the same file would give another digest.
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash(digest.data(), digest.size(), data, message.size(), nullptr, 0);
  return check_digest_or_message(key, sig, digest.data(), digest.size());
}

Result<void> verify_trusted_comment(const PublicKey& key, const Signature& sig) {
  ensure_sodium();
  if (auto ok = check_key_id(key, sig); !ok) {
    return ok;
  }
  return check_global(key, sig);
}

std::optional<std::string> signed_version(std::string_view trusted_comment) {
  std::vector<std::string_view> words;
  while (!trusted_comment.empty()) {
    const auto start = trusted_comment.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
      break;
    }
    trusted_comment.remove_prefix(start);
    const auto end = trusted_comment.find_first_of(" \t");
    words.push_back(trusted_comment.substr(0, end));
    trusted_comment.remove_prefix(end == std::string_view::npos ? trusted_comment.size() : end);
  }
  if (words.size() < 2 || words[words.size() - 2] != "version") {
    return std::nullopt;
  }
  return std::string(words.back());
}

Result<void> check_signed_version(const Signature& sig, std::string_view manifest_version,
                                  std::string_view current_version) {
  const auto version = signed_version(sig.trusted_comment);
  if (!version) {
    return fail("The signature verification failed: the signed comment names no version");
  }
  if (*version != manifest_version) {
    return fail("The signature verification failed: the package is signed as version " + *version +
                ", not the version " + std::string(manifest_version) + " the update offers");
  }
  const auto signed_v = parse_semver(*version);
  const auto current = parse_semver(current_version);
  // Equal is not enough: 0.3.5 over a running 0.3.5 is refused. A version on either side that
  // cannot be parsed gets the same message.
  if (!signed_v || !current || *signed_v <= *current) {
    return fail("The signature verification failed: the package is signed as version " + *version +
                ", which is not newer than the running " + std::string(current_version));
  }
  return {};
}

// Defined here so that the header needs no sodium.h. Copies of a StreamVerifier share one state,
// so bytes fed to one count for all.
struct StreamVerifier::HashState {
  crypto_generichash_state state;
};

Result<StreamVerifier> StreamVerifier::start(const PublicKey& key, const Signature& sig) {
  ensure_sodium();
  if (auto ok = check_key_id(key, sig); !ok) {
    return fail(ok.error());
  }
  // A legacy signature covers the message itself, of which the running hash keeps no copy.
  if (!sig.prehashed) {
    return fail("The signature verification failed: a legacy signature cannot be streamed");
  }
  auto state = std::make_shared<HashState>();
  crypto_generichash_init(&state->state, nullptr, 0, crypto_generichash_BYTES_MAX);
  return StreamVerifier(key, sig, std::move(state));
}

void StreamVerifier::update(std::string_view bytes) {
  crypto_generichash_update(&state_->state, reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<unsigned long long>(bytes.size()));
}

// Closes the hash, so call it once, after the last update.
Result<void> StreamVerifier::finish() {
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&state_->state, digest.data(), digest.size());
  return check_digest_or_message(key_, sig_, digest.data(), digest.size());
}

Result<void> verify_file(const PublicKey& key, const Signature& sig,
                         const std::filesystem::path& file) {
  ensure_sodium();
  if (auto ok = check_key_id(key, sig); !ok) {
    return ok;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return fail("The signature verification failed: cannot read " + file.string());
  }
  if (!sig.prehashed) {
    std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return verify(key, sig, whole);
  }
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<char> buf(1 << 16);
  // The last read usually comes back short and sets the fail state, but gcount still reports its
  // bytes, so they are hashed before the stream is tested again. A file of 70000 bytes gives
  // 65536, then 4464.
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    const auto got = in.gcount();
    if (got > 0) {
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buf.data()),
                                static_cast<unsigned long long>(got));
    }
  }
  // Reaching the end also stops the loop; bad() singles out a read error, so a half-read file is
  // not reported as wrongly signed.
  if (in.bad()) {
    return fail("The signature verification failed: cannot read " + file.string());
  }
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return check_digest_or_message(key, sig, digest.data(), digest.size());
}

}  // namespace brevora::updater
