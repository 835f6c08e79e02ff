/*
 * Tests the updater. is_newer compares versions, evaluate_manifest turns an HTTP status and body
 * into a Release, NoUpdate or CheckError, and download_url_allowed limits download addresses. The
 * minisign parsers, verify and trusted_comment_binds check a release's signature, and
 * install_executable replaces the program file. The Minisign fixture creates keys and signatures
 * once per suite with the minisign tool, which must be on the PATH, in a directory named after the
 * process id. The install test changes directory permissions and, when run as root, forks a child
 * that drops to another user.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "update/install.hpp"
#include "update/manifest.hpp"
#include "update/minisign.hpp"
#include "update/semver.hpp"

using namespace kelvane::update;
namespace fs = std::filesystem;

TEST(Semver, OffersOnlyStrictlyNewerVersions) {
  // Build metadata is ignored, and a pre-release sorts below its release. Numeric identifiers
  // compare as numbers (rc.2 below rc.10) and sort below alphanumeric ones, and a longer
  // pre-release wins a tie. Leading zeros, two-part versions, empty versions and a dangling - or +
  // are never newer.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"1.0.0", "1.0.1", true},
      {"1.0.0", "1.0.0", false},
      {"1.0.0", "0.9.12", false},
      {"1.0.9", "1.0.10", true},
      {"1.0.0", "1.0.0+build.7", false},
      {"1.0.0", "1.0.0-rc.1", false},
      {"1.0.0", "1.0.1-rc.1", true},
      {"1.0.0-rc.2", "1.0.0-rc.10", true},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", true},
      {"1.0.0-alpha", "1.0.0-alpha.1", true},
      {"1.0.0", "2.0.0", true},
      {"1.0.0", "01.0.1", false},
      {"1.0.0", "1.0", false},
      {"1.0.0", "", false},
      {"1.0.0", "18446744073709551616.0.0", true},
      {"1.0.0", "1.0.1-01", false},
      {"1.0.0", "1.0.1-", false},
      {"1.0.0", "1.0.1+", false},
  };
  // 18446744073709551616 is 2^64, one past the largest 64-bit unsigned value, yet it counts as
  // newer, so a major number that large does not wrap to 0.
  for (auto [running, offered, newer] : cases)
    EXPECT_EQ(is_newer(running, offered), newer) << running << " -> " << offered;
}

TEST(Manifest, ReadsThePlatformEntryAndRejectsBadInput) {
  // The platforms entry under linux-x86_64 is the one kTarget selects; a manifest with only a
  // windows-x86_64 entry fails below.
  const std::string good = R"({"version":"1.0.1","notes":"n","pub_date":"2025-01-01T00:00:00Z",
    "platforms":{"linux-x86_64":{"url":"https://u.example/k","signature":"c2ln"}}})";
  auto r = evaluate_manifest(200, good, "1.0.0", kTarget, false);
  ASSERT_TRUE(std::holds_alternative<Release>(r));
  auto& rel = std::get<Release>(r);
  EXPECT_EQ(rel.version, "1.0.1");
  EXPECT_EQ(rel.url, "https://u.example/k");
  EXPECT_EQ(rel.notes.value(), "n");

  // A manifest may instead give url and signature at the top level.
  auto single = evaluate_manifest(
      200, R"({"version":"2.0.0","url":"https://u.example/k","signature":"c2ln"})", "1.0.0",
      kTarget, false);
  EXPECT_TRUE(std::holds_alternative<Release>(single));

  EXPECT_TRUE(
      std::holds_alternative<NoUpdate>(evaluate_manifest(204, "", "1.0.0", kTarget, false)));
  EXPECT_TRUE(
      std::holds_alternative<NoUpdate>(evaluate_manifest(200, good, "1.0.1", kTarget, false)));
  // Offering a version older than the running one is not an update.
  EXPECT_TRUE(
      std::holds_alternative<NoUpdate>(evaluate_manifest(200, good, "2.0.0", kTarget, false)))
      << "no downgrades";

  // Statuses 500 and 404 are errors even with a good body. So are a non-object, a missing url or
  // signature, a two-part version, no entry for the target, and a plain http or file url.
  const std::pair<int, std::string> bad[] = {
      {200, "{not json"},
      {200, "[]"},
      {200, R"({"version":"1.0.1"})"},
      {200, R"({"version":"1.0","url":"https://a.example/k","signature":"s"})"},
      {200,
       R"({"version":"1.0.1","platforms":{"windows-x86_64":{"url":"https://a.example/k","signature":"s"}}})"},
      {200,
       R"({"version":"1.0.1","platforms":{"linux-x86_64":{"url":"http://a.example/k","signature":"s"}}})"},
      {200,
       R"({"version":"1.0.1","platforms":{"linux-x86_64":{"url":"file:///etc/passwd","signature":"s"}}})"},
      {200, R"({"version":"1.0.1","platforms":{"linux-x86_64":{"url":"https://a.example/k"}}})"},
      {500, good},
      {404, ""},
  };
  for (auto& [status, body] : bad)
    EXPECT_TRUE(std::holds_alternative<CheckError>(
        evaluate_manifest(status, body, "1.0.0", kTarget, false)))
        << status << " " << body;
}

TEST(Manifest, LoopbackHttpOnlyWhenAllowed) {
  EXPECT_FALSE(download_url_allowed("http://127.0.0.1:9/k", false));
  EXPECT_TRUE(download_url_allowed("http://127.0.0.1:9/k", true));
  EXPECT_TRUE(download_url_allowed("http://localhost/k", true));
  EXPECT_FALSE(download_url_allowed("http://127.0.0.1.evil.example/k", true));
  EXPECT_FALSE(download_url_allowed("http://127.0.0.1@evil.example/k", true));
  EXPECT_FALSE(download_url_allowed("ftp://127.0.0.1/k", true));
}

// Keys and signatures are made now by the minisign tool.
class Minisign : public ::testing::Test {
 protected:
  // Key a signs ed.sig with version and target in its trusted comment, legacy.sig in the legacy -l
  // format, and old.sig for 1.0.0; key b signs other.sig. -W makes keys without a password, so no
  // prompt stops the run.
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("kelvane-minisign-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    // ASSERT inside the lambda only returns from the lambda, so a failed command is reported but
    // the later commands still run.
    auto sh = [](const std::string& cmd) { ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd; };
    std::string d = dir_.string();
    sh("minisign -G -W -p " + d + "/a.pub -s " + d + "/a.sec >/dev/null");
    sh("minisign -G -W -p " + d + "/b.pub -s " + d + "/b.sec >/dev/null");
    std::ofstream(d + "/file.bin") << "new release bytes\n";
    sh("minisign -S -s " + d + "/a.sec -m " + d + "/file.bin -x " + d +
       "/ed.sig -t 'kelvane 1.0.1 linux-x86_64' >/dev/null");
    sh("minisign -S -l -s " + d + "/a.sec -m " + d + "/file.bin -x " + d +
       "/legacy.sig -t 'kelvane 1.0.1' >/dev/null");
    sh("minisign -S -s " + d + "/b.sec -m " + d + "/file.bin -x " + d +
       "/other.sig -t 'kelvane 1.0.1' >/dev/null");
    sh("minisign -S -s " + d + "/a.sec -m " + d + "/file.bin -x " + d +
       "/old.sig -t 'kelvane 1.0.0 linux-x86_64' >/dev/null");
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  static std::string read(const std::string& name) {
    std::ifstream f(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
  }
  static std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }
  // Standard Base64 with padding. Whole 3-byte groups go through the loop, and one or two leftover
  // bytes become two or three characters plus '=' signs; for example, "ab" gives three characters
  // and one '='.
  static std::string b64(const std::string& s) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < s.size(); i += 3) {
      unsigned v = unsigned(std::uint8_t(s[i])) << 16 | unsigned(std::uint8_t(s[i + 1])) << 8 |
                   std::uint8_t(s[i + 2]);
      out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
    }
    if (i + 1 == s.size()) {
      unsigned v = unsigned(std::uint8_t(s[i])) << 16;
      out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == s.size()) {
      unsigned v = unsigned(std::uint8_t(s[i])) << 16 | unsigned(std::uint8_t(s[i + 1])) << 8;
      out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
    }
    return out;
  }
  static inline fs::path dir_;
};

TEST_F(Minisign, VerifiesGoodSignaturesInBothFormats) {
  // The public key file is passed Base64-wrapped here and as plain text elsewhere, so both forms
  // parse.
  auto pk = parse_public_key(b64(read("a.pub")));  // as the setting stores it
  ASSERT_TRUE(pk);
  auto file = bytes(read("file.bin"));
  for (const char* name : {"ed.sig", "legacy.sig"}) {
    auto sig = parse_signature(b64(read(name)));
    ASSERT_TRUE(sig) << name;
    EXPECT_EQ(verify(*pk, *sig, file), "") << name;
  }
  // The default signature format is prehashed and the -l one is not; the legacy file also parses
  // as plain text.
  EXPECT_TRUE(parse_signature(b64(read("ed.sig")))->prehashed);
  EXPECT_FALSE(parse_signature(read("legacy.sig"))->prehashed);
}

TEST_F(Minisign, RefusesTamperedInput) {
  auto pk = *parse_public_key(read("a.pub"));
  auto other_pk = *parse_public_key(read("b.pub"));
  auto file = bytes(read("file.bin"));
  auto sig = *parse_signature(read("ed.sig"));

  auto flipped = file;
  // One flipped bit in the file fails the main signature.
  flipped[3] ^= 1;
  EXPECT_EQ(verify(pk, sig, flipped), "signature verification failed");
  // A signature from another key, or checking with a key other than the signer's, is refused by
  // key id.
  EXPECT_NE(verify(pk, *parse_signature(read("other.sig")), file).find("key id"),
            std::string::npos);
  EXPECT_NE(verify(other_pk, sig, file).find("key id"), std::string::npos);
  // With the key id forced to match, the other key reaches the signature check and fails there.
  auto same_id = other_pk;
  same_id.key_id = pk.key_id;
  EXPECT_EQ(verify(same_id, sig, file), "signature verification failed");

  // Changing the trusted comment fails the global signature, which covers that comment, while the
  // file signature is unchanged.
  auto edited = sig;
  edited.trusted_comment = "kelvane 9.9.9 linux-x86_64";
  EXPECT_EQ(verify(pk, edited, file), "trusted comment signature verification failed");
  auto bad_global = sig;
  bad_global.global_sig[0] ^= 1;
  EXPECT_NE(verify(pk, bad_global, file), "");
  auto bad_sig = sig;
  bad_sig.sig[10] ^= 1;
  EXPECT_NE(verify(pk, bad_sig, file), "");

  std::string text = read("ed.sig");
  EXPECT_FALSE(parse_signature(""));
  // Empty text, a file cut before its trusted comment line, and the first 40 Base64 characters are
  // all refused.
  EXPECT_FALSE(parse_signature(text.substr(0, text.find("trusted comment"))));
  EXPECT_FALSE(parse_signature(b64(text).substr(0, 40)));
  std::string wrong_alg = text;
  // line2 is where the second line, the Base64 signature, begins; replacing its first four
  // characters alters the algorithm tag that line starts with.
  auto line2 = wrong_alg.find('\n') + 1;
  wrong_alg.replace(line2, 4, "RWJ=");  // no longer "ED"/"Ed"
  EXPECT_FALSE(parse_signature(wrong_alg));
  // A short Base64 string that is not a minisign key is refused.
  EXPECT_FALSE(parse_public_key("dW50cnVzdGVk"));
}

TEST_F(Minisign, TheTrustedCommentBindsTheVersion) {
  auto pk = *parse_public_key(read("a.pub"));
  auto old = *parse_signature(read("old.sig"));
  EXPECT_EQ(verify(pk, old, bytes(read("file.bin"))), "") << "a genuine older release verifies";
  EXPECT_FALSE(trusted_comment_binds(old.trusted_comment, "1.0.1", kTarget))
      << "but cannot be offered as 1.0.1";
  auto cur = *parse_signature(read("ed.sig"));
  EXPECT_TRUE(trusted_comment_binds(cur.trusted_comment, "1.0.1", kTarget));
  // Another target, a comment in a different form, and one with a longer version and no target are
  // all refused.
  EXPECT_FALSE(trusted_comment_binds("kelvane 1.0.1 windows-x86_64", "1.0.1", kTarget));
  EXPECT_FALSE(trusted_comment_binds("timestamp:1 file:kelvane", "1.0.1", kTarget));
  EXPECT_FALSE(trusted_comment_binds("kelvane 1.0.10", "1.0.1", kTarget));
}

TEST(Install, ReplacesTheProgramAtomicallyOrLeavesItAlone) {
  auto dir = fs::temp_directory_path() / ("kelvane-install-" + std::to_string(getpid()));
  fs::create_directories(dir);
  auto exe = (dir / "kelvane").string();
  // The program starts as "old" and is replaced; its new mode must be 0755.
  std::ofstream(exe) << "old";
  std::string next = "new program";
  EXPECT_EQ(install_executable(exe, std::vector<std::uint8_t>(next.begin(), next.end())), "");
  std::ifstream f(exe);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), next);
  struct stat st;
  ASSERT_EQ(stat(exe.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // A read-only folder means no file can be created beside the program, so the install must fail
  // with a "not writable" error.
  chmod(dir.c_str(), 0555);
  if (geteuid() != 0) {
    EXPECT_NE(install_executable(exe, std::vector<std::uint8_t>{1}).find("not writable"),
              std::string::npos);
  } else {
    // Root writes anywhere: try the read-only folder as an ordinary user in a child process.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // setgid comes before setuid because, after dropping to user 65534, the process may no
      // longer change its group. Exit code 3 marks a failed drop and 1 a wrong error.
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
      auto err = install_executable(exe, std::vector<std::uint8_t>{1});
      // _exit skips the test framework's exit handling in the child copy, and the exit code
      // carries the result to the parent.
      _exit(err.find("not writable") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "an unwritable program folder must be refused with a clear error";
  }
  // Write access is restored before reading and cleanup; the program must still hold the first
  // installed content.
  chmod(dir.c_str(), 0755);
  {
    std::ifstream again(exe);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), next)
        << "the old program stays intact";
  }
  EXPECT_NE(
      install_executable((dir / "missing" / "kelvane").string(), std::vector<std::uint8_t>{1}), "");
  // The folder must hold only the program after the success and both failures.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
      << "no temporary file left";
  fs::remove_all(dir);
}
