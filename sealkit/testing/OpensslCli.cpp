/*
 * Runs command line tools as child processes and uses openssl to make the key files that the tests
 * read. RunTool starts a program and collects its exit code and output; OpensslOrFail builds on it
 * and turns a bad exit code into a test failure. KeyFiles returns a folder on disk that several
 * test processes may share, so PrepareKeyFiles fills it under a temporary name and publishes it
 * with a rename.
 */
#include "OpensslCli.h"

#include <gtest/gtest.h>
#include <kel_test/TempFolder.h>
#include <tessel/File.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

// POSIX leaves it to the program to declare this variable. It is passed to posix_spawnp so that
// the child gets the same environment.
extern char** environ;

namespace sealkit_testing {

// The order matters: m_folder reads its path from m_owned, which is declared first in the class
// and therefore built first.
ScratchFolder::ScratchFolder()
    : m_owned(std::make_unique<kel_test::TempFolder>("sealkit-scratch")),
      m_folder(m_owned->Path().string()) {}

// With m_owned left null, destruction removes nothing on disk.
ScratchFolder::ScratchFolder(const std::string& existingFolder) : m_folder(existingFolder) {}

// Defined here because destroying the unique_ptr needs the full TempFolder type, which the header
// just declares.
ScratchFolder::~ScratchFolder() = default;

std::string ScratchFolder::Path(const std::string& name) const {
  return m_folder + "/" + name;
}

std::wstring ScratchFolder::WidePath(const std::string& name) const {
  const std::string path = Path(name);
  return std::wstring(path.begin(), path.end());  // scratch paths are ASCII
}

// A file that cannot be opened reads as an empty string, with no failure reported.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(out.good()) << "cannot write " << path;
}

ToolResult RunOpenssl(const std::vector<std::string>& arguments) {
  return RunTool("openssl", arguments);
}

// The exit code stays at -1 when the output file cannot be made, the program cannot be started, or
// the child is ended by a signal. Callers can thus tell these cases from an exit code, which lies
// between 0 and 255.
ToolResult RunTool(const std::string& program, const std::vector<std::string>& arguments) {
  ToolResult result;
  char outputName[] = "/tmp/sealkit-openssl-XXXXXX";
  const int outputFile = mkstemp(outputName);
  if (outputFile < 0) return result;
  // The pointers refer to the caller's strings, which must stay unchanged until the child has been
  // started. The casts are needed because posix_spawnp takes non-const pointers.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // A tool that reads standard input sees end of file at once instead of waiting for the terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Both streams are duplicates of one descriptor and share its file position, so errors and
  // normal output follow each other and do not overwrite one another.
  posix_spawn_file_actions_adddup2(&actions, outputFile, 1);
  posix_spawn_file_actions_adddup2(&actions, outputFile, 2);
  pid_t child = 0;
  if (posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status)) {
      result.exitCode = WEXITSTATUS(status);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  close(outputFile);
  // Read after waitpid has returned, when the child has written all its output.
  result.output = ReadFile(outputName);
  unlink(outputName);
  return result;
}

std::string OpensslOrFail(const std::vector<std::string>& arguments) {
  const ToolResult result = RunOpenssl(arguments);
  std::string command = "openssl";
  for (const std::string& argument : arguments) command += " " + argument;
  // EXPECT_EQ is used because the ASSERT macros return without a value and do not fit a function
  // that returns a string. The output is returned even after a failure.
  EXPECT_EQ(result.exitCode, 0) << command << "\n" << result.output;
  return result.output;
}

std::string DecodeBase64(const std::string& text) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(NSFile::CBase64Converter::Decode(text, bytes)) << "not base64: " << text;
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace sealkit_testing

namespace sealkit_testing {

const char kPassword[] = "s3cret pass";

namespace {

// Every format of one key: PKCS#8 PEM and DER, encrypted PKCS#8 PEM and DER, the
// self-signed certificate in PEM and DER, PKCS#12 modern and legacy.
void MakeFormats(const ScratchFolder& folder, const std::string& name,
                 const std::vector<std::string>& keyOptions) {
  // For the name rsa, the suffix .key gives rsa.key inside the folder.
  auto at = [&folder, &name](const std::string& suffix) { return folder.Path(name + suffix); };
  const std::string pass = std::string("pass:") + kPassword;
  std::vector<std::string> generate = {"genpkey", "-out", at(".key")};
  generate.insert(generate.end(), keyOptions.begin(), keyOptions.end());
  // The key has to come first, then the certificate, because the later commands read one or both
  // of them.
  OpensslOrFail(generate);
  std::vector<std::string> request = {"req",
                                      "-x509",
                                      "-new",
                                      "-key",
                                      at(".key"),
                                      "-out",
                                      at(".crt"),
                                      "-days",
                                      "30",
                                      "-subj",
                                      "/C=DE/CN=" + name + " signer/O=Kel"};
  // Ed25519 and Ed448 signatures fix their own hash, so no digest option is passed for them.
  if (name == "rsa" || name == "ec") request.push_back("-sha256");
  OpensslOrFail(request);
  OpensslOrFail({"x509", "-in", at(".crt"), "-outform", "DER", "-out", at(".crt.der")});
  OpensslOrFail({"pkey", "-in", at(".key"), "-outform", "DER", "-out", at(".key.der")});
  // The format name is also the end of the file name, as in rsa.p8enc.PEM.
  for (const char* form : {"PEM", "DER"}) {
    OpensslOrFail({"pkcs8", "-topk8", "-in", at(".key"), "-v2", "aes-256-cbc", "-passout", pass,
                   "-outform", form, "-out", at(std::string(".p8enc.") + form)});
  }
  OpensslOrFail({"pkcs12", "-export", "-inkey", at(".key"), "-in", at(".crt"), "-passout", pass,
                 "-out", at(".p12")});
  OpensslOrFail({"pkcs12", "-export", "-legacy", "-inkey", at(".key"), "-in", at(".crt"),
                 "-passout", pass, "-out", at(".legacy.p12")});
}

void MakeKeyFiles(const ScratchFolder& folder) {
  MakeFormats(folder, "rsa", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"});
  MakeFormats(folder, "ec", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"});
  MakeFormats(folder, "ed25519", {"-algorithm", "ED25519"});
  MakeFormats(folder, "ed448", {"-algorithm", "ED448"});

  auto at = [&folder](const std::string& name) { return folder.Path(name); };
  // Reuses rsa.key, so it must run after MakeFormats has made the rsa set.
  for (const char* digest : {"384", "224"}) {
    OpensslOrFail({"req", "-x509", "-new", "-key", at("rsa.key"), "-out",
                   at(std::string("rsa") + digest + ".crt"), "-days", "30", "-subj",
                   "/CN=rsa signer", std::string("-sha") + digest});
  }
  // The Edwards curve keys are left out because they have no key form besides PKCS#8.
  for (const char* name : {"rsa", "ec"}) {
    const std::string key = at(std::string(name) + ".key");
    OpensslOrFail({"pkey", "-in", key, "-traditional", "-out", key + ".trad"});
    OpensslOrFail(
        {"pkey", "-in", key, "-traditional", "-outform", "DER", "-out", key + ".trad.der"});
    OpensslOrFail({"pkey", "-in", key, "-traditional", "-aes256", "-passout",
                   std::string("pass:") + kPassword, "-out", key + ".trad-enc"});
  }
  OpensslOrFail({"x509", "-in", at("rsa.crt"), "-trustout", "-out", at("rsa.trusted.crt")});
  WriteFile(at("garbage.bin"), "this is neither PEM nor DER\n");
  WriteFile(at("empty.bin"), "");
}

}  // namespace

// Made in a folder of its own and then renamed into place, so a folder under the final
// name is always complete; a process that loses the race uses the winner's files. A run
// that failed to make them keeps its folder aside. Bump the name when the set of files
// changes.
std::string PrepareKeyFiles() {
  const std::string final = std::string(KEL_BINARY_DIR) + "/sealkit-keyfiles-1";
  if (std::filesystem::exists(final)) return final;
  // The temporary folder sits next to the final one, so the rename stays within one file system.
  // mkdtemp replaces the X characters in this string in place.
  std::string making = final + ".making-XXXXXX";
  if (!mkdtemp(making.data())) {
    ADD_FAILURE() << "cannot make " << making;
    return final;
  }
  // This constructor adopts the folder, so the temporary object does not delete it when it goes
  // away.
  MakeKeyFiles(ScratchFolder(making));
  // HasFailure covers the whole current test, so a failure from before this call also keeps the
  // folder from being published.
  if (testing::Test::HasFailure()) return making;
  std::error_code ignored;
  // Renaming onto a folder that already has files in it fails, which is how the loser of the race
  // finds out. The error code form reports this without an exception, and the spare copy is then
  // removed.
  std::filesystem::rename(making, final, ignored);
  if (ignored) std::filesystem::remove_all(making, ignored);
  return final;
}

const ScratchFolder& KeyFiles() {
  // Built on the first call and kept for the rest of the process, so the files are prepared at
  // most once per process.
  static const ScratchFolder folder(PrepareKeyFiles());
  return folder;
}

}  // namespace sealkit_testing
