/*
 * Tests the parsing and checking of minisign signatures against fixture files, and the version
 * rule against comments written in the test. The fixtures hold a public key, a message and its
 * signatures in both forms, plus another key and its signature. Failure cases start from a good
 * fixture and change one thing, then look for words in the error text, which shows which check
 * refused.
 */
#include "updater/minisign.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <sstream>

namespace brevora::updater {
namespace {

const std::filesystem::path kData = UPDATER_TESTDATA;

// A file that cannot be opened gives an empty string, so a missing fixture shows up as a parse
// failure in the test that wanted it.
std::string read(const std::string& name) {
  std::ifstream in(kData / name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

PublicKey test_key() { return *parse_public_key(read("test.pub")); }

// Changes the first match only. If there is none, the expectation names the text sought and
// std::string::replace then throws, so a test cannot go on with an unchanged fixture.
std::string replace(std::string text, std::string_view from, std::string_view to) {
  const auto pos = text.find(from);
  EXPECT_NE(pos, std::string::npos) << from;
  return text.replace(pos, from.size(), to);
}

TEST(Minisign, KeySettingIsBase64OfThePublicKeyFile) {
  // The build setting carries the whole two-line public-key file as Base64.
  const std::string file = read("test.pub");
  std::string setting(sodium_base64_ENCODED_LEN(file.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(setting.data(), setting.size(),
                    reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts the terminating NUL, which is not a Base64 character and would make
  // the decoder refuse the setting.
  setting.resize(setting.find('\0'));
  auto key = decode_public_key_setting(setting);
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(key_id_hex(key->key_id), "F253CA84D7B62414");
  EXPECT_EQ(key->key, test_key().key);
}

TEST(Minisign, BadKeysAreRefused) {
  for (const char* text : {"", "not base64!", "dW50cnVzdGVkIGNvbW1lbnQ6IHg=",
                           "RWQUJLbXhMpT8heqiWiGFdBuU09ip8O3SmGvSR4TqFdgSGR/XzA5"}) {
    EXPECT_FALSE(decode_public_key_setting(text)) << text;
  }
}

struct SigCase {
  const char* file;
  bool prehashed;
  const char* comment;
};
// GoogleTest finds this by its name and prints the fixture's file name for a failing case instead
// of the raw bytes of the struct.
void PrintTo(const SigCase& c, std::ostream* os) { *os << c.file; }

class MinisignVerify : public ::testing::TestWithParam<SigCase> {};

TEST_P(MinisignVerify, SignaturesOfTheMinisignToolVerify) {
  auto sig = parse_signature(read(GetParam().file));
  ASSERT_TRUE(sig) << sig.error();
  EXPECT_EQ(sig->prehashed, GetParam().prehashed);
  EXPECT_EQ(sig->trusted_comment, GetParam().comment);
  const auto key = test_key();
  EXPECT_TRUE(verify(key, *sig, read("hello.txt")));
  auto from_file = verify_file(key, *sig, kData / "hello.txt");
  EXPECT_TRUE(from_file) << from_file.error();
}

TEST_P(MinisignVerify, AChangedMessageFails) {
  auto sig = parse_signature(read(GetParam().file));
  ASSERT_TRUE(sig);
  // One added byte is enough. The comment and its global signature are untouched, so the refusal
  // comes from the file signature.
  auto result = verify(test_key(), *sig, read("hello.txt") + "x");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("signature"), std::string::npos) << result.error();
}

TEST_P(MinisignVerify, ATamperedTrustedCommentFails) {
  // The text still parses and the file signature still holds, so only the global signature can
  // refuse it. That is why the error must mention the trusted comment.
  const auto text = replace(read(GetParam().file), GetParam().comment, "fixture edited");
  auto sig = parse_signature(text);
  ASSERT_TRUE(sig);
  auto result = verify(test_key(), *sig, read("hello.txt"));
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("trusted comment"), std::string::npos) << result.error();
  EXPECT_NE(result.error().find("signature"), std::string::npos);
}

// Runs the three tests above once for each form, which makes six.
INSTANTIATE_TEST_SUITE_P(Forms, MinisignVerify,
                         ::testing::Values(SigCase{"hello.txt.minisig", true, "fixture prehashed"},
                                           SigCase{"hello.txt.legacy.minisig", false,
                                                   "fixture legacy"}));

TEST(Minisign, AnotherKeysSignatureNamesTheKeys) {
  auto sig = parse_signature(read("hello.txt.other.minisig"));
  ASSERT_TRUE(sig);
  auto result = verify(test_key(), *sig, read("hello.txt"));
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("another key"), std::string::npos) << result.error();
  EXPECT_NE(result.error().find("F253CA84D7B62414"), std::string::npos);
  // Same key id, other key material: the Ed25519 check itself refuses.
  auto other = *parse_public_key(read("other.pub"));
  // With the id copied over, check_key_id lets the key pass and the failure has to come from the
  // signature.
  other.key_id = test_key().key_id;
  EXPECT_FALSE(verify(other, *parse_signature(read("hello.txt.minisig")), read("hello.txt")));
}

TEST(Minisign, SignatureFieldIsBase64OfTheFile) {
  const std::string file = read("hello.txt.minisig");
  std::string b64(sodium_base64_encoded_len(file.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(file.data()),
                    file.size(), sodium_base64_VARIANT_ORIGINAL);
  b64.resize(b64.size() - 1);  // the terminating NUL
  auto sig = decode_signature_field(b64);
  ASSERT_TRUE(sig) << sig.error();
  EXPECT_TRUE(verify(test_key(), *sig, read("hello.txt")));
}

TEST(Minisign, MalformedSignaturesAreRefused) {
  const std::string good = read("hello.txt.minisig");
  // 74 bytes of signature data take 100 Base64 characters. Only the first ten are overwritten
  // below, with as many others, so the line keeps its length.
  const std::string sig_line = good.substr(good.find('\n') + 1, 100);
  // The last case keeps the first three lines and replaces the fourth: searching back from size()
  // - 2 skips a newline that ends the file and finds the one that ends line three. Eight Base64
  // characters hold at most 6 bytes, far from the 64 needed.
  for (const std::string& text : {
           std::string(),
           std::string("untrusted comment: x\n"),
           replace(good, "trusted comment: ", "comment: "),
           replace(good, sig_line.substr(0, 10), "!!!!!!!!!!"),
           replace(good, "RUQU", "RXQU"),  // unknown algorithm
           good.substr(0, good.rfind('\n', good.size() - 2) + 1) + "c2hvcnQ=\n",
       }) {
    auto sig = parse_signature(text);
    ASSERT_FALSE(sig) << text;
    EXPECT_NE(sig.error().find("signature"), std::string::npos) << sig.error();
  }
  EXPECT_FALSE(decode_signature_field("%%%"));
}

// The signed comment, not the unsigned manifest, decides which version is installed.
struct SignedVersionCase {
  const char* comment;
  const char* offered;     // the manifest's version
  const char* error_part;  // nullptr: accepted
};

TEST(SignedVersion, MustBeTheOfferedOneAndNewerThanTheRunningOne) {
  // The running version is 0.3.5 throughout. The comparison with the offer comes before the one
  // with the running version, so 0.3.4 offered as 9.9.9 is a mismatch, and only 0.3.4 offered as
  // 0.3.4 gets as far as "not newer".
  const SignedVersionCase cases[] = {
      {"brevora-tasks-0.3.6-linux-x86_64.tar.gz version 0.3.6", "0.3.6", nullptr},
      {"version 1.0.0-rc.1", "1.0.0-rc.1", nullptr},
      {"pkg  version   0.4.0 ", "0.4.0", nullptr},
      {"brevora-tasks-0.3.4-linux-x86_64.tar.gz version 0.3.4", "9.9.9",
       "signed as version 0.3.4, not the version 9.9.9"},
      {"pkg version 0.3.4", "0.3.4", "not newer than the running 0.3.5"},
      {"pkg version 0.3.5", "0.3.5", "not newer than the running 0.3.5"},
      {"pkg version 0.3.5-beta", "0.3.5-beta", "not newer"},
      {"pkg version v0.3.6", "v0.3.6", "not newer"},
      {"test package", "0.3.6", "names no version"},
      {"pkg version 0.3.6 (nightly)", "0.3.6", "names no version"},
      {"", "0.3.6", "names no version"},
  };
  for (const auto& c : cases) {
    Signature sig;
    // The other fields can stay zero, since check_signed_version reads nothing but the comment.
    sig.trusted_comment = c.comment;
    auto ok = check_signed_version(sig, c.offered, "0.3.5");
    if (c.error_part == nullptr) {
      EXPECT_TRUE(ok) << c.comment << ": " << ok.error();
    } else {
      ASSERT_FALSE(ok) << c.comment;
      EXPECT_NE(ok.error().find(c.error_part), std::string::npos)
          << c.comment << ": " << ok.error();
      EXPECT_NE(ok.error().find("signature"), std::string::npos) << ok.error();
    }
  }
}

}  // namespace
}  // namespace brevora::updater
