// Fixtures of the reader front's tests: small PDFs written from object bodies, and
// copies made by qpdf (linearized, object streams, encrypted), in a scratch folder.
#ifndef LECTIO_READER_TESTS_READERFIXTURES_H
#define LECTIO_READER_TESTS_READERFIXTURES_H

#include <filesystem>
#include <string>
#include <vector>

namespace readertest {

// A one-page document (595 x 842) with the given Info body ("" for none), catalog
// extra entries and page extra entries.
std::string onePage(const std::string& info, const std::string& catalogExtra = "",
                    const std::string& pageExtra = "");

// A stream object's text: the dictionary's entries, its Length and the data.
std::string streamObject(const std::string& dict, const std::string& data);

// A 200 x 200 page: object 3 the page with `resources`, 4 its content, then `extra` objects
// from 5 on.
std::string squarePage(const std::string& content, const std::string& resources,
                       const std::vector<std::string>& extra = {});

// A squarePage whose content shows text in font /F1: Liberation Serif's TrueType program
// embedded, declared as `subtype` ("TrueType", "Type1"), with the WinAnsi encoding (objects
// 5 to 7); `resources` are added to the page's, and `extra` objects numbered from 8 on.
std::string embeddedTrueTypePage(const std::string& subtype, const std::string& content,
                                 const std::string& resources = "",
                                 const std::vector<std::string>& extra = {});

// The file fontconfig matches for a pattern ("Liberation Serif", "DejaVu Sans:bold").
std::string installedFontFile(const std::string& pattern);

// The 'CFF ' table of an OpenType file: a bare CFF program ("" when there is none).
std::string cffTable(const std::string& otf);

void writeFile(const std::filesystem::path& path, const std::string& bytes);
std::string readFile(const std::filesystem::path& path);
// Runs a command built from fixed text and scratch paths; its output, or the empty
// string with a test failure when it fails.
std::string run(const std::string& command);

// qpdf copies of a plain fixture: "plain", "linearized", "objstm", "aes256" (user
// "user", owner "owner", printing refused), "rc4-128" (user "user", copying refused),
// "rc4-40" (no user password, changing refused); each path in folder.
struct QpdfFixture {
  std::string name;
  std::filesystem::path path;
  std::string userPassword;
};
std::vector<QpdfFixture> qpdfFixtures(const std::filesystem::path& folder,
                                      const std::string& plainPdf);

// A fixed list of Debian manuals, installed by packages scripts/deps names, as plain
// files in folder (gzip ones unpacked); a missing one fails the calling test.
std::vector<std::filesystem::path> debianManuals(const std::filesystem::path& folder);

}  // namespace readertest

#endif  // LECTIO_READER_TESTS_READERFIXTURES_H
