// Archives that readers could take in two ways are refused as a whole, and nothing is saved
// from them; archives that only look unusual (a data descriptor, a program in front) still
// open. The fixtures are laid out byte by byte by a Python script, so that each case holds
// exactly the shape it names.
#include "tessel/ZipBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ZipTestSupport.h"
#include "../src/SafeExtract_p.h"
#include <kel_test/HostLocale.h>
#include "tessel/StringExt.h"

namespace {

using zip_test::In;

// Writes the archive of one case to argv[2]. Every entry is stored; `local` lists the local
// entries in file order, `central` the directory's records, each naming a local entry by its
// position with the fields it may override.
constexpr const char* kLayoutScript = R"(
import struct, sys, zlib, zipfile, io

def local_entry(name, data, stated=None, flags=0):
    size = len(data) if stated is None else stated
    return struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, flags, 0, 0, 0, zlib.crc32(data),
                       size, len(data), len(name), 0) + name + data

def central_record(name, data, offset, stated=None):
    size = len(data) if stated is None else stated
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 20, 20, 0, 0, 0, 0, zlib.crc32(data),
                       size, len(data), len(name), 0, 0, 0, 0, 0, offset) + name

def archive(local, central, prefix=b""):
    out, offsets = bytearray(prefix), []
    for name, data, stated in local:
        offsets.append(len(out) - len(prefix))
        out += local_entry(name, data, stated)
    start = len(out) - len(prefix)
    records = b"".join(central_record(name, local[at][1], offsets[at], stated)
                       for at, name, stated in central)
    out += records
    out += struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, len(central), len(central), len(records),
                       start, 0)
    return bytes(out)

bad, good = b"<Path Data='M NaN'/>", b"<Path Data='M 0,0'/>"
case = sys.argv[1]
if case == "clean":
    data = archive([(b"a.xml", good, None), (b"b.xml", good, None)],
                   [(0, b"a.xml", None), (1, b"b.xml", None)])
elif case == "two-of-one-name":
    data = archive([(b"p.xml", bad, None), (b"p.xml", good, None)],
                   [(0, b"p.xml", None), (1, b"p.xml", None)])
elif case == "unlisted-first":
    data = archive([(b"p.xml", bad, None), (b"p.xml", good, None)], [(1, b"p.xml", None)])
elif case == "unlisted-between":
    data = archive([(b"a.xml", good, None), (b"x.xml", bad, None), (b"b.xml", good, None)],
                   [(0, b"a.xml", None), (2, b"b.xml", None)])
elif case == "unlisted-all":
    data = archive([(b"x.xml", bad, None)], [])
elif case == "unlisted-last":
    data = archive([(b"a.xml", good, None), (b"x.xml", bad, None)], [(0, b"a.xml", None)])
elif case == "two-records-one-header":
    data = archive([(b"a.xml", good, None)], [(0, b"a.xml", None), (0, b"b.xml", None)])
elif case == "data-holds-an-entry":
    inner = local_entry(b"b.xml", good)
    # The second record points into the first entry's data, at the entry hidden there.
    data = archive([(b"a.xml", inner + good, None)], [(0, b"a.xml", None)])
    header = data.index(inner)
    records = central_record(b"a.xml", inner + good, 0) + central_record(b"b.xml", good, header)
    start = data.index(b"PK\x01\x02")
    data = data[:start] + records + struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 2, 2,
                                                len(records), start, 0)
elif case == "local-size-differs":
    # The local header says fewer bytes: a forward reader takes the rest for the next header.
    data = archive([(b"a.xml", good + local_entry(b"x.xml", bad), len(good))],
                   [(0, b"a.xml", None)])
    start = data.index(b"PK\x01\x02")
    record = central_record(b"a.xml", good + local_entry(b"x.xml", bad), 0)
    data = data[:start] + record + struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 1, 1,
                                               len(record), start, 0)
elif case == "local-name-differs":
    # The record names a.xml, its local header x.xml.
    data = archive([(b"x.xml", bad, None)], [(0, b"a.xml", None)])
elif case == "data-descriptor":
    class Stream:
        def __init__(self): self.data = bytearray()
        def write(self, b): self.data += b; return len(b)
        def flush(self): pass
    stream = Stream()
    with zipfile.ZipFile(stream, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("a.xml", good * 50)
        z.writestr("b.xml", good)
    data = bytes(stream.data)
elif case.startswith("sizes-follow"):
    # A deflated entry whose sizes follow its data (flag bit 3); "-hiding" puts a descriptor
    # and a local entry after the deflate stream's end, inside the stored bytes.
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    stored = packer.compress(good) + packer.flush()
    if case == "sizes-follow-hiding":
        stored += struct.pack("<IIII", 0x08074b50, zlib.crc32(good), 0, 0) + local_entry(b"x.xml", bad)
    name = b"a.xml"
    local = struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, 8, 8, 0, 0, 0, 0, 0, len(name), 0) + name
    descriptor = struct.pack("<IIII", 0x08074b50, zlib.crc32(good), len(stored), len(good))
    record = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 20, 20, 8, 8, 0, 0, zlib.crc32(good),
                         len(stored), len(good), len(name), 0, 0, 0, 0, 0, 0) + name
    start = len(local) + len(stored) + len(descriptor)
    data = local + stored + descriptor + record + struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 1, 1,
                                                              len(record), start, 0)
elif case == "program-in-front":
    data = archive([(b"a.xml", good, None)], [(0, b"a.xml", None)], b"#!/bin/sh\nexit 0\n")
elif case == "entry-in-front":
    data = archive([(b"a.xml", good, None)], [(0, b"a.xml", None)], local_entry(b"a.xml", bad))
open(sys.argv[2], "wb").write(data)
)";

std::vector<unsigned char> Layout(const ScratchFolder& folder, const std::string& name) {
  const std::string path = In(folder, name + ".zip");
  const auto made = zip_test::RunPython(folder, kLayoutScript, name + " " + path);
  EXPECT_EQ(made.exitCode, 0) << made.output;
  return zip_test::ReadBytes(path);
}

std::string EntryText(CZipBuffer& zip, const std::string& name) {
  unsigned char* data = nullptr;
  unsigned int length = 0;
  if (!zip.getFile(name, data, length)) return "<missing>";
  return std::string(reinterpret_cast<const char*>(data), length);
}

TEST(ZipDirectory, ArchivesReadersCouldTakeInTwoWaysAreRefusedAndNeverSaved) {
  struct Case {
    const char* name;
    const char* why;  // a piece of the refusal
  };
  const Case cases[] = {
      {"two-of-one-name", "two entries are named \"p.xml\""},
      {"unlisted-first", "is not in the directory"},
      {"unlisted-between", "is not in the directory"},
      {"unlisted-last", "is not in the directory"},
      {"unlisted-all", "is not in the directory"},
      {"entry-in-front", "is not in the directory"},
      {"two-records-one-header", "differs from its record"},
      {"data-holds-an-entry", "share stored bytes"},
      {"local-size-differs", "differs from its record"},
      {"local-name-differs", "differs from its record"},
  };
  ScratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<unsigned char> bytes = Layout(folder, c.name);
    ASSERT_FALSE(bytes.empty());
    CZipBuffer zip(bytes.data(), static_cast<unsigned int>(bytes.size()));
    EXPECT_FALSE(zip.isOpen());
    EXPECT_TRUE(zip.isRefused());
    EXPECT_NE(zip.openError().find(c.why), std::string::npos) << zip.openError();
    EXPECT_TRUE(zip.getPaths().empty());
    // Nothing is saved from it, not even what was added since.
    zip.addFile("added.xml", bytes.data(), 4);
    unsigned char* data = nullptr;
    unsigned int length = 0;
    EXPECT_FALSE(zip.save(data, length));
    EXPECT_EQ(data, nullptr);

    // Over the file, a save into that file leaves it byte for byte.
    const std::string path = In(folder, std::string(c.name) + ".zip");
    const auto overFile = CZipBuffer::overFile(NSStringExt::Utf8ToWide(path));
    EXPECT_TRUE(overFile->isRefused());
    overFile->addFile("added.xml", bytes.data(), 4);
    EXPECT_FALSE(overFile->saveToFile(NSStringExt::Utf8ToWide(path)));
    EXPECT_TRUE(zip_test::ReadBytes(path) == bytes);
  }
}

// The same builder's clean layout, Python's own writer streaming with data descriptors, and a
// program in front of the archive open and read; Python's zipfile reads each alike.
TEST(ZipDirectory, UnusualButUnambiguousArchivesOpen) {
  ScratchFolder folder;
  const std::pair<const char*, const char*> cases[] = {
      {"clean", "None a.xml b.xml\n"},
      {"data-descriptor", "None a.xml b.xml\n"},
      {"program-in-front", "None a.xml\n"},
  };
  for (const auto& [name, listing] : cases) {
    SCOPED_TRACE(name);
    const std::vector<unsigned char> bytes = Layout(folder, name);
    const auto judged = zip_test::RunPython(folder, R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print(z.testzip(), *z.namelist())
)",
                                            In(folder, std::string(name) + ".zip"));
    EXPECT_EQ(judged.output, listing);
    CZipBuffer zip(bytes.data(), static_cast<unsigned int>(bytes.size()));
    EXPECT_TRUE(zip.isOpen()) << zip.openError();
    EXPECT_FALSE(zip.isRefused());
    EXPECT_TRUE(zip.openError().empty());
    EXPECT_EQ(zip.getPaths().size(), std::string(listing) == "None a.xml\n" ? 1u : 2u);
    EXPECT_NE(EntryText(zip, "a.xml"), "<missing>");
  }
  // Bytes that are no archive at all are not refused: they are not one.
  const std::string text = "not an archive";
  CZipBuffer none(reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<unsigned int>(text.size()));
  EXPECT_FALSE(none.isOpen());
  EXPECT_FALSE(none.isRefused());
  EXPECT_FALSE(none.openError().empty());
}

// A deflated entry whose sizes follow its data ends, for a reader reading forward, where its
// deflate stream ends: bytes between there and its stored size would be read as what comes
// next, so such an entry reads as damaged, and nothing is saved over it.
TEST(ZipDirectory, AnEntryWhoseSizesFollowItEndsWhereItsStreamEnds) {
  ScratchFolder folder;
  for (const bool hiding : {false, true}) {
    SCOPED_TRACE(hiding);
    const std::vector<unsigned char> bytes =
        Layout(folder, hiding ? "sizes-follow-hiding" : "sizes-follow");
    CZipBuffer zip(bytes.data(), static_cast<unsigned int>(bytes.size()));
    ASSERT_TRUE(zip.isOpen()) << zip.openError();
    EXPECT_EQ(EntryText(zip, "a.xml"), hiding ? "<missing>" : "<Path Data='M 0,0'/>");
    unsigned char* data = nullptr;
    unsigned int length = 0;
    EXPECT_EQ(zip.save(data, length), !hiding);
    delete[] data;
  }
}

// Names that tidy to one part are one name: Python's writer stores each pair as two entries
// and lists both, and this reader refuses the archive. Names that only look alike open.
TEST(ZipDirectory, EntriesWhoseNamesTidyToOnePartAreRefused) {
  ScratchFolder folder;
  const std::pair<const char*, bool> cases[] = {
      {"word//document.xml", true},    {"./word/document.xml", true},
      {"word/./document.xml", true},   {"word/x/../document.xml", true},
      {"word\\document.xml", true},    {"word/document.xml/", false},
      {"Word/document.xml", false},    {"word/document.xml.", false},
  };
  for (const auto& [alias, refused] : cases) {
    SCOPED_TRACE(alias);
    const std::string path = In(folder, "alias.zip");
    const auto made = zip_test::RunPython(folder, R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("word/document.xml", "PAY 100 EUR")
    z.writestr(zipfile.ZipInfo(sys.argv[2]), "PAY 9999 EUR")
with zipfile.ZipFile(sys.argv[1]) as z:
    print(len(z.namelist()))
)",
                                          path + " '" + alias + "'");
    ASSERT_EQ(made.output, "2\n");
    const std::vector<unsigned char> bytes = zip_test::ReadBytes(path);
    CZipBuffer zip(bytes.data(), static_cast<unsigned int>(bytes.size()));
    EXPECT_EQ(zip.isRefused(), refused) << zip.openError();
    EXPECT_EQ(zip.isOpen(), !refused);
    if (refused) {
      EXPECT_NE(zip.openError().find("name one part"), std::string::npos);
    }
  }
}

// Bytes that are not UTF-8 read as U+FFFD wherever a name becomes a path, so a name with
// such a byte is one name with every other that reads the same. Python cannot write such a
// name: it writes "word/X.xml" and the byte goes in its place in both headers.
TEST(ZipDirectory, NamesThatReadAlikeAsTextAreOneName) {
  ScratchFolder folder;
  const std::pair<const char*, bool> cases[] = {
      {"word/\\ufffd.xml", true},  // U+FFFD itself
      {"word/\\u00ff.xml", false},  // the character 0xFF names, not the byte
      {"word/Y.xml", false},
  };
  for (const auto& [first, refused] : cases) {
    SCOPED_TRACE(first);
    const std::string path = In(folder, "bytes.zip");
    const auto made = zip_test::RunPython(folder, R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr(sys.argv[2].encode().decode("unicode_escape"), "PAY 100 EUR")
    z.writestr("word/X.xml", "PAY 9999 EUR")
data = open(sys.argv[1], "rb").read()
open(sys.argv[1], "wb").write(data.replace(b"word/X.xml", b"word/\xff.xml"))
)",
                                          path + " '" + first + "'");
    ASSERT_EQ(made.output, "");
    const std::vector<unsigned char> bytes = zip_test::ReadBytes(path);
    CZipBuffer zip(bytes.data(), static_cast<unsigned int>(bytes.size()));
    EXPECT_EQ(zip.isRefused(), refused) << zip.openError();
    EXPECT_EQ(zip.isOpen(), !refused);
  }
}

}  // namespace

// A host's single-byte locale counts \xE9 as a letter: "\xE9:x" is still a name, not a drive.
TEST(ZipDirectory, EntryNamesAreJudgedAsInCUnderASingleByteLocale) {
  const auto judged = [] {
    std::string out;
    for (const char* name : {"\xE9:x", "a:x", "\xE9t\xE9/x", " :x"}) {
      std::vector<std::string> parts;
      out += NSZip::SafeEntryComponents(name, parts) ? std::to_string(parts.size()) : "refused";
      out += ' ';
    }
    return out;
  };
  std::string inC;
  {
    kel_test::ScopedHostLocale c("C");
    inC = judged();
  }
  EXPECT_EQ(inC, "1 refused 2 1 ");
  kel_test::ScopedHostLocale latin(kel_test::kSingleByteLocale);
  ASSERT_EQ(latin.Failure(), "");
  EXPECT_EQ(judged(), inC);
}
