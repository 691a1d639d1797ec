// XPS packages made for the reader's tests, and the reader's worker processes seen from
// the test. Test programs only.
#pragma once

#include <gtest/gtest.h>
#include <tessel/ZipBuffer.h>

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace paperset_testing {

// Builds small XPS packages as zip files on disk and looks up the test's worker processes through
// /proc. Package text is gathered in a map from part name to content, then written out in one
// pass; the slow package takes the same path with its page list replaced. The process helpers
// parse the stat line afresh on each call, so an answer may be stale as soon as it returns.
inline const char kNs[] = "http://schemas.microsoft.com/xps/2005/06";

// A package of 100 x 100 FixedPages holding the pages' markup, and more parts (which may
// stand in for the package's own).
inline std::string MakePackage(const std::string& path, const std::vector<std::string>& pages,
                               const std::map<std::string, std::string>& parts = {}) {
  const std::string ns = kNs;
  // The caller's parts go in first, and emplace leaves an existing key alone, so a part given
  // under a default name replaces the default below.
  std::map<std::string, std::string> entries = parts;
  entries.emplace("[Content_Types].xml",
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package."
      "relationships+xml\"/><Default Extension=\"fdseq\" ContentType=\"application/vnd.ms-"
      "package.xps-fixeddocumentsequence+xml\"/><Default Extension=\"fdoc\" ContentType=\""
      "application/vnd.ms-package.xps-fixeddocument+xml\"/><Default Extension=\"fpage\" "
      "ContentType=\"application/vnd.ms-package.xps-fixedpage+xml\"/><Default Extension=\"ttf\" "
      "ContentType=\"application/vnd.ms-opentype\"/></Types>");
  entries.emplace("_rels/.rels",
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Type=\"http://schemas.microsoft.com/xps/2005/06/fixedrepresentation\" "
      "Target=\"/FixedDocumentSequence.fdseq\" Id=\"R0\"/></Relationships>");
  entries.emplace("FixedDocumentSequence.fdseq",
      "<FixedDocumentSequence xmlns=\"" + ns +
      "\"><DocumentReference Source=\"/Documents/1/FixedDocument.fdoc\"/>"
      "</FixedDocumentSequence>");
  std::string list = "<FixedDocument xmlns=\"" + ns + "\">";
  for (size_t i = 0; i < pages.size(); ++i) {
    // Sources are relative to the page list's folder: index 0 is listed as Pages/1.fpage but
    // stored as Documents/1/Pages/1.fpage.
    const std::string name = "Pages/" + std::to_string(i + 1) + ".fpage";
    list += "<PageContent Source=\"" + name + "\"/>";
    entries.emplace("Documents/1/" + name, "<FixedPage Width=\"100\" Height=\"100\" xmlns=\"" + ns +
                                     "\" xml:lang=\"en\">" + pages[i] + "</FixedPage>");
  }
  entries.emplace("Documents/1/FixedDocument.fdoc", list + "</FixedDocument>");
  CZipBuffer zip;
  for (const auto& entry : entries)
    zip.addFile(entry.first, reinterpret_cast<const unsigned char*>(entry.second.data()),
                unsigned(entry.second.size()));
  // Widening char by char suits ASCII paths only. A failed save marks the test failed, yet the
  // path is still returned.
  EXPECT_TRUE(zip.saveToFile(std::wstring(path.begin(), path.end())));
  return path;
}

inline const char kCleanPage[] =
    "<Path Data=\"M 10,10 L 90,10 L 90,90 L 10,90 Z\" Fill=\"#000000\"/>";

// A package whose one page is listed so many times that its worker takes long to open it.
inline std::string MakeSlowToOpen(const std::string& path) {
  std::string list = std::string("<FixedDocument xmlns=\"") + kNs + "\">";
  // 200,000 entries stay below kMostPages (4,194,304), so the count alone does not get the package
  // refused.
  for (int i = 0; i < 200000; ++i) list += "<PageContent Source=\"Pages/1.fpage\"/>";
  return MakePackage(path, {kCleanPage},
                     {{"Documents/1/FixedDocument.fdoc", list + "</FixedDocument>"}});
}

// This process's running paperset workers, by process id.
inline std::vector<pid_t> Workers() {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (const dirent* entry = readdir(proc)) {
    // Names that are not numbers, such as "self", give 0 and are skipped.
    const pid_t pid = pid_t(std::atol(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself hold spaces or ")", so the fields are
    // counted from the last one.
    const size_t close = line.rfind(')');
    pid_t parent = 0;
    char state = 0;
    // A process that ended since the folder was read leaves an empty line and is passed over.
    if (close == std::string::npos ||
        std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2)
      continue;
    // Zombies are left out, so an empty result does not prove that a worker was reaped.
    if (parent == getpid() && state != 'Z' && line.find("(paperset-worke") != std::string::npos)
      found.push_back(pid);
  }
  closedir(proc);
  return found;
}

// A process's state letter ('T' stopped, 'Z' ended, ...); 0 when it is gone.
inline char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  // In "42 (name) T 7" the letter stands two places after the parenthesis.
  return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

}  // namespace paperset_testing
