// The quick reading of plain dictionaries: it either refuses or says what the parser says
// about each wanted key, on a table of written forms (the plain ones answered, the ones the
// lexer reads differently refused) and on every object of the tree's PDF files.
#include "core/DictionarySkim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/MemStream.h"
#include "core/PdfDict.h"
#include "core/PdfObject.h"
#include "core/XRefTable.h"

namespace {

namespace fs = std::filesystem;

const char* const kWanted[] = {"Kids", "FT", "Parent", "T", "Type"};
constexpr int kWantedCount = 5;

// The bytes with a table over them, as a document holds them.
struct MemoryFile {
  explicit MemoryFile(std::string data, bool repair = false) : bytes(std::move(data)) {
    PdfObject noDict;
    noDict.initNull();
    base = std::make_unique<MemStream>(bytes.data(), 0, static_cast<unsigned>(bytes.size()), &noDict);
    xref = std::make_unique<XRefTable>(base.get(), repair);
  }
  std::string bytes;
  std::unique_ptr<MemStream> base;
  std::unique_ptr<XRefTable> xref;
};

// Object 1 is the catalog (with catalogExtra); object 2 the text under test, followed by
// object 3.
std::string fileWith(const std::string& object, const std::string& catalogExtra = "") {
  std::string pdf = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  const std::string objects[] = {"1 0 obj\n<< /Type /Catalog " + catalogExtra + ">>\nendobj\n", object,
                                 "3 0 obj\n<< /Kids [1 0 R] >>\nendobj\n"};
  for (const std::string& text : objects) {
    offsets.push_back(pdf.size());
    pdf += text;
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 4\n0000000000 65535 f \n";
  char line[32];
  for (size_t offset : offsets) {
    snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  return pdf + "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

// Object 2 stored as the only member of object stream 3, beside the catalog (object 1),
// with no table: the repair scan finds both (open with repair).
std::string storedFileWith(const std::string& dictionary) {
  const std::string header = "2 0 ";
  return "%PDF-1.7\n1 0 obj\n<< /Type /Catalog >>\nendobj\n3 0 obj\n<< /Type /ObjStm /N 1 /First " +
         std::to_string(header.size()) + " /Length " + std::to_string(header.size() + dictionary.size()) +
         " >>\nstream\n" + header + dictionary + "\nendstream\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

// Every claim of an answered skim against the parsed object; the failure text names the
// object, or is empty when they agree.
std::string disagreement(XRefTable* xref, int num, int gen, const SkimmedEntry* entries) {
  std::ostringstream out;
  PdfObject parsed;
  if (!xref->fetch(num, gen, &parsed)->isDict()) {
    out << "object " << num << " answered but parsed as kind " << parsed.getType();
    parsed.free();
    return out.str();
  }
  PdfDict* dict = parsed.getDict();
  for (int i = 0; i < kWantedCount; ++i) {
    int present = 0;
    for (int k = 0; k < dict->count(); ++k) present += !strcmp(dict->getKey(k), kWanted[i]);
    PdfObject raw;
    dict->lookupRaw(kWanted[i], &raw);
    const SkimmedEntry& entry = entries[i];
    const bool agrees =
        entry.kind == SkimmedEntry::absent ? present == 0
        : entry.kind == SkimmedEntry::nameValue ? present == 1 && raw.isName() &&
                                                 std::string(raw.getName()) == std::string(entry.name)
                                           : present == 1 && !raw.isName();
    if (!agrees) out << "object " << num << " key " << kWanted[i] << " disagrees";
    raw.free();
  }
  parsed.free();
  return out.str();
}

// Whether object 2 of the file gets an answer, and the parser's agreement when it does.
void expectAnswer(MemoryFile* file, bool answered) {
  SkimmedEntry entries[kWantedCount];
  const bool given = file->xref->skim(2, 0, kWanted, kWantedCount, entries);
  EXPECT_EQ(given, answered);
  if (given) EXPECT_EQ(disagreement(file->xref.get(), 2, 0, entries), "");
}

TEST(DictionarySkim, AnswersPlainDictionariesAndRefusesWhatTheLexerReadsOtherwise) {
  const struct {
    const char* what;
    std::string object;
    bool answered;
  } cases[] = {
      {"a widget field", "2 0 obj\n<< /Type /Annot /Subtype /Widget /Rect [72 600 272.5 624] /F 4 "
                         "/FT /Tx /T (f12) /V (a \\) b (c)) /DA (/F1 12 Tf) /P 4 0 R "
                         "/AP << /N 9 0 R /D << /On 8 0 R >> >> /H <0a1B 2> /Ff -5 /Q true >>\nendobj\n",
       true},
      {"no space anywhere it may be left out", "2 0 obj<</FT/Btn/Kids[3 0 R]/T(x)/Parent 3 0 R>>endobj\n",
       true},
      {"an empty name, null and a real", "2 0 obj << / 1 /FT null /Parent .5 /K -.25 >> endobj\n", true},
      {"a key written with an escape", "2 0 obj << /K#69ds [3 0 R] /FT /Tx >> endobj\n", false},
      {"a name value with an escape", "2 0 obj << /FT /T#78 >> endobj\n", false},
      {"a comment", "2 0 obj << /FT /Tx % /Kids [3 0 R]\n>> endobj\n", false},
      {"a stream", "2 0 obj << /Length 2 >> stream\nab\nendstream\nendobj\n", false},
      {"a wanted key twice", "2 0 obj << /FT /Tx /FT /Btn >> endobj\n", false},
      {"a number run into a word", "2 0 obj << /Parent 3 0R /FT /Tx >> endobj\n", false},
      {"a plus sign", "2 0 obj << /Q +1 /FT /Tx >> endobj\n", false},
      {"a number with two dots", "2 0 obj << /Q 1.2.3 /FT /Tx >> endobj\n", false},
      {"a stray word", "2 0 obj << /Q abc /FT /Tx >> endobj\n", false},
      {"a stray R", "2 0 obj << /Q R /FT /Tx >> endobj\n", false},
      {"a key that is not a name", "2 0 obj << 5 /FT /Tx >> endobj\n", false},
      {"a bad hex string", "2 0 obj << /V <0g> /FT /Tx >> endobj\n", false},
      {"a brace", "2 0 obj << /V { /FT /Tx >> endobj\n", false},
      {"no endobj", "2 0 obj << /FT /Tx >> 3 0 obj\n", false},
      {"another object's header", "5 0 obj << /FT /Tx >> endobj\n", false},
      {"not a dictionary", "2 0 obj [ /FT /Tx ] endobj\n", false},
      {"an unclosed string", "2 0 obj << /T (abc >> endobj\n", false},
      {"nested too deep for the skim",
       "2 0 obj << /A " + std::string(40, '[') + std::string(40, ']') + " /FT /Tx >> endobj\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFile file(fileWith(c.object));
    expectAnswer(&file, c.answered);
  }
  // What the first two say, beside what they hold.
  MemoryFile file(fileWith(cases[1].object));
  SkimmedEntry entries[kWantedCount];
  ASSERT_TRUE(file.xref->skim(2, 0, kWanted, kWantedCount, entries));
  EXPECT_EQ(entries[0].kind, SkimmedEntry::otherValue);
  EXPECT_EQ(entries[1].kind, SkimmedEntry::nameValue);
  EXPECT_EQ(entries[1].name, "Btn");
  EXPECT_EQ(entries[2].kind, SkimmedEntry::otherValue);
  EXPECT_EQ(entries[4].kind, SkimmedEntry::absent);
  // Another generation than the table's, and an object the table does not hold.
  EXPECT_FALSE(file.xref->skim(2, 1, kWanted, kWantedCount, entries));
  EXPECT_FALSE(file.xref->skim(7, 0, kWanted, kWantedCount, entries));
}

// A member of an object stream is read from the stream's decoded bytes: the dictionary alone,
// whatever follows it in the member's bytes.
TEST(DictionarySkim, ReadsMembersOfObjectStreams) {
  const struct {
    const char* what;
    std::string dictionary;
    bool answered;
  } cases[] = {
      {"a widget field", "<< /Type /Annot /FT /Btn /Kids [5 0 R] /T (a\\)) /Parent 6 0 R >>", true},
      {"followed by other text", "<< /FT /Tx >> 7 0 R garbage )", true},
      {"a key written with an escape", "<< /F#54 /Tx >>", false},
      {"a comment", "<< /FT /Tx % x\n>>", false},
      {"cut short", "<< /FT /Tx", false},
      {"not a dictionary", "[ /FT /Tx ]", false},
      {"a wanted key twice", "<< /T (a) /T (b) >>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFile file(storedFileWith(c.dictionary), true);
    ASSERT_EQ(file.xref->getEntry(2)->kind, 2);
    expectAnswer(&file, c.answered);
  }
  MemoryFile file(storedFileWith(cases[0].dictionary), true);
  SkimmedEntry entries[kWantedCount];
  ASSERT_TRUE(file.xref->skim(2, 0, kWanted, kWantedCount, entries));
  EXPECT_EQ(entries[0].kind, SkimmedEntry::otherValue);
  EXPECT_EQ(entries[1].name, "Btn");
  EXPECT_EQ(entries[4].name, "Annot");
}

// An object that crosses the end of the window read for an earlier one is read from its
// own start; one longer than the window gets no answer.
TEST(DictionarySkim, ReadsAnObjectThatCrossesTheReadWindow) {
  const std::string padding = "/Pad (" + std::string(XRefTable::kSkimWindowBytes - 60, 'p') + ") ";
  const std::string object = "2 0 obj\n<< /T (" + std::string(100, 'x') + ") /FT /Ch >>\nendobj\n";
  MemoryFile file(fileWith(object, padding));
  SkimmedEntry entries[kWantedCount];
  ASSERT_TRUE(file.xref->skim(1, 0, kWanted, kWantedCount, entries));
  ASSERT_TRUE(file.xref->skim(2, 0, kWanted, kWantedCount, entries));
  EXPECT_EQ(entries[1].name, "Ch");
  const std::string huge = "2 0 obj\n<< /T (" + std::string(XRefTable::kSkimWindowBytes, 'x') + ") >>\nendobj\n";
  MemoryFile large(fileWith(huge));
  EXPECT_FALSE(large.xref->skim(2, 0, kWanted, kWantedCount, entries));
}

// Every object of the PDF files in the tree (fuzz corpora of documents and tables, test
// data): wherever the skim answers, the parser agrees.
TEST(DictionarySkim, AgreesWithTheParserOnEveryObjectOfTheTreesFiles) {
  const fs::path source = KEL_SOURCE_DIR;
  std::vector<fs::path> files;
  for (const char* folder : {"lectio/core/fuzz/corpus/XRefTable", "lectio/document/fuzz/corpus",
                             "testdata", "lectio"}) {
    for (const auto& entry : fs::recursive_directory_iterator(source / folder)) {
      const bool corpus = std::string(folder).find("corpus") != std::string::npos;
      if (entry.is_regular_file() && (corpus || entry.path().extension() == ".pdf")) {
        files.push_back(entry.path());
      }
    }
  }
  ASSERT_GT(files.size(), 20u);
  int answered = 0, stored = 0;
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const bool repair : {false, true}) {
      MemoryFile file(bytes, repair);
      for (int num = 0; num < file.xref->getEntryCount(); ++num) {
        const XRefEntry* entry = file.xref->getEntry(num);
        SkimmedEntry entries[kWantedCount];
        if (!file.xref->skim(num, entry->generation, kWanted, kWantedCount, entries)) continue;
        ++answered;
        stored += entry->kind == 2;
        EXPECT_EQ(disagreement(file.xref.get(), num, entry->generation, entries), "");
      }
    }
  }
  EXPECT_GT(answered, 100);
  EXPECT_GT(stored, 10);
}

}  // namespace
