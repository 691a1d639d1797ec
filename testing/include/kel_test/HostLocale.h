// Runs test code under a host's process locale, as a program that called
// setlocale(LC_ALL, "") on a German (decimal comma) or Turkish (I folds to dotless i) desktop.
// The locale data is made once per process with Debian's localedef (package "locales") into
// a scratch folder that LOCPATH names, so a machine that has only the C locale runs it too.
// Main thread only: the process locale and the environment belong to the whole process.
#pragma once

#include <kel_test/PlainTempFolder.h>
#include <kel_test/RunCommand.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace kel_test {

// The C run every other run is compared with comes first.
inline const char* const kHostLocales[] = {"C", "de_DE.UTF-8", "tr_TR.UTF-8"};
// A single-byte host locale, where the C library's character classes take in letters and
// spaces past ASCII (isalpha of \xE9 is true there). Made with the others; not in the table.
inline const char* const kSingleByteLocale = "de_DE.ISO-8859-1";

// The folder holding the foreign locales; empty when localedef could not make them.
inline std::string HostLocaleFolder() {
  static const PlainTempFolder folder("kel-locales");
  static const bool made = [] {
    if (folder.Path().empty()) return false;
    bool all = true;
    std::vector<std::string> names(std::begin(kHostLocales), std::end(kHostLocales));
    names.push_back(kSingleByteLocale);
    for (const std::string& locale : names) {
      if (locale == "C") continue;
      const size_t dot = locale.find('.');
      const std::string source = locale.substr(0, dot);
      const std::string charmap = locale.substr(dot + 1);
      const std::string target = (folder.Path() / locale).string();
      RunCommand("localedef -i " + source + " -f " + charmap + " '" + target + "' 2>&1");
      all = all && std::filesystem::exists(target + "/LC_NUMERIC");
    }
    return all;
  }();
  return made ? folder.Path().string() : std::string();
}

// Puts the locale in force for the object's life, then C again.
class ScopedHostLocale {
 public:
  explicit ScopedHostLocale(const std::string& name) {
    const std::string folder = HostLocaleFolder();
    if (name != "C" && folder.empty()) {
      failure_ = "localedef could not make " + name + " (is the package locales installed?)";
      return;
    }
    if (!folder.empty()) ::setenv("LOCPATH", folder.c_str(), 1);
    ::setenv("LC_ALL", name.c_str(), 1);
    if (!std::setlocale(LC_ALL, ""))
      failure_ = "setlocale refused " + name;
    else
      failure_ = MissingMark(name);
  }
  ~ScopedHostLocale() {
    ::setenv("LC_ALL", "C", 1);
    std::setlocale(LC_ALL, "C");
  }
  ScopedHostLocale(const ScopedHostLocale&) = delete;
  ScopedHostLocale& operator=(const ScopedHostLocale&) = delete;

  // Empty when the locale is in force and the C library shows it; else what is wrong.
  const std::string& Failure() const { return failure_; }

 private:
  // A foreign run that formats like C could not see a fault: check that it does not.
  static std::string MissingMark(const std::string& name) {
    char half[16];
    std::snprintf(half, sizeof half, "%g", 0.5);
    const std::string expected = name == "C" ? "0.5" : "0,5";
    if (half != expected) return name + " formats 0.5 as " + half;
    const bool turkish = name.rfind("tr_", 0) == 0;
    if (turkish && std::towlower(L'I') != 0x131) return name + " does not fold I to dotless i";
    return std::string();
  }

  std::string failure_;
};

// Where two outputs part: the offset and some bytes of each from a little before it.
inline std::string FirstDifference(const std::string& output, const std::string& inC) {
  size_t at = 0;
  while (at < output.size() && at < inC.size() && output[at] == inC[at]) ++at;
  const size_t from = at < 40 ? 0 : at - 40;
  return "first difference at byte " + std::to_string(at) + " of " + std::to_string(output.size()) +
         " (C: " + std::to_string(inC.size()) + ")\n  here: " + output.substr(from, 120) +
         "\n  in C: " + inC.substr(from, 120);
}

// Runs `produce` under every host locale and expects each output byte-equal to the C run.
inline void ExpectSameUnderHostLocales(const std::function<std::string()>& produce) {
  std::string inC;
  for (const char* name : kHostLocales) {
    SCOPED_TRACE(std::string("process locale ") + name);
    ScopedHostLocale locale(name);
    ASSERT_EQ(locale.Failure(), "");
    const std::string output = produce();
    if (std::string(name) == "C")
      inC = output;
    else if (output != inC)
      ADD_FAILURE() << FirstDifference(output, inC);
  }
}

// The same, handing each run a fresh empty folder of one name, so that paths in the outputs
// are equal.
inline void ExpectSameUnderHostLocalesIn(
    const std::function<std::string(const std::filesystem::path&)>& produce) {
  const PlainTempFolder scratch("kel-locale-run");
  ASSERT_FALSE(scratch.Path().empty());
  ExpectSameUnderHostLocales([&] {
    const std::filesystem::path folder = scratch / "run";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder, ignored);
    return produce(folder);
  });
}

// A row of a table of outputs: what it writes, and how, into the folder it is given.
struct OutputRow {
  const char* output;
  std::function<std::string(const std::filesystem::path&)> produce;
};

// Names the row in test reports.
inline void PrintTo(const OutputRow& row, std::ostream* out) { *out << row.output; }

// Test names for a table whose rows name their output in `output`: the text without spaces.
struct RowName {
  template <typename Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    std::string name;
    for (const char* c = info.param.output; *c; ++c)
      if (*c != ' ') name += *c;
    return name;
  }
};

}  // namespace kel_test
