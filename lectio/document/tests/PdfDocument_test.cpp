/*
 * Opens documents from memory or from a temporary folder and checks page counts, page boxes,
 * labels, attachments, outlines, error codes and reports, on sound files and on damaged ones.
 * Messages are collected in two ways: those made while opening are in the opened document's
 * reports, while pages are loaded on demand, so tests of page damage capture stderr around
 * getPage(). Some tests take qpdf's answer as the expected one and so need qpdf, and for its JSON
 * output python3, on the machine. The helpers boxText() and utf8() turn results into strings that
 * compare and print easily.
 */
#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/ErrorReport.h"
#include "core/GString.h"
#include "core/PdfTextString.h"
#include "document/LinkAction.h"
#include "document/OptionalContentConfig.h"
#include "document/PdfCatalog.h"
#include "document/PdfOutline.h"
#include "document/PdfPage.h"
#include "document/tests/DocumentTestSupport.h"

namespace {

using doctest::buildPdf;
using doctest::catalogAndPages;
using doctest::openBytes;

// A leaf without boxes gets the default 0 0 612 792, so it cannot be mistaken for a blank page,
// whose boxes are 0 0 50 50.
const std::string kPage = "<< /Type /Page /Parent 2 0 R >>";

// With %g whole numbers print without decimals, as the tables write them. One number takes at most
// 13 characters, so four of them with their spaces fit well within the buffer.
std::string boxText(const PdfRectangle* r) {
  char text[96];
  snprintf(text, sizeof text, "%g %g %g %g", r->x1, r->y1, r->x2, r->y2);
  return text;
}

// A null string becomes readable text, so a missing value shows up as a failed comparison and not
// as a crash. The GString from toUtf8() belongs to the caller and is deleted once its bytes are
// copied.
std::string utf8(const PdfTextString* s) {
  if (!s) return "(none)";
  GString* bytes = s->toUtf8();
  std::string text(bytes->cstr(), bytes->length());
  delete bytes;
  return text;
}

// Page trees that are damaged or that distrust their counts: the page count and
// which page numbers come out blank (all boxes 0 0 50 50).
TEST(PdfCatalog, PageTreeCountsAndDamage) {
  struct Case {
    const char* what;
    std::vector<std::string> objects;
    int pages;
    std::string blank;  // one letter per page: b blank, p loaded
    const char* report;
  };
  // In the shared case 2 * 2 * 2 = 8 paths lead to the one leaf, yet 5 pages are expected, no more
  // than the file has objects. The generation 7340032 is 7 * 2^20: a key made by shifting the
  // number 20 bits and combining it by exclusive or would give 4 xor 7 = 3, the same key as object
  // 3. A report of "" asks for no message.
  const Case cases[] = {
      {"trusted count", {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", kPage, kPage}, 2, "pp", ""},
      {"count 0 counts leaves", {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 0 >>", kPage, kPage}, 2, "pp", ""},
      {"count above 50000 counts leaves", {"<< /Type /Pages /Kids [3 0 R] /Count 50001 >>", kPage}, 1, "p", ""},
      {"count not an integer counts leaves", {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count /X >>", kPage, kPage}, 2, "pp", ""},
      {"count below 0 counts leaves", {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count -1 >>", kPage, kPage}, 2, "pp", ""},
      {"a kid without a count gives its leaves", {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>",
                                                  "<< /Type /Pages /Kids [5 0 R 6 0 R] >>", kPage, kPage, kPage}, 3, "ppp", ""},
      {"a kid counting below 0 gives its leaves", {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>",
                                                   "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count -2 >>", kPage, kPage, kPage}, 3, "ppp", ""},
      {"count beyond the leaves gives blank pages", {"<< /Type /Pages /Kids [3 0 R] /Count 3 >>", kPage, kPage}, 3, "pbb",
       "Invalid page count in page tree"},
      {"a leaf claiming 3 serves three numbers", {"<< /Type /Pages /Kids [3 0 R] /Count 3 >>", "<< /Type /Page /Count 3 >>"}, 3, "ppp", ""},
      {"a kid pointing at an ancestor", {"<< /Type /Pages /Kids [3 0 R] /Count 2 >>", "<< /Type /Pages /Kids [2 0 R] /Count 2 >>"}, 2, "bb",
       "Loop in Pages tree"},
      {"a kid that is no reference", {"<< /Type /Pages /Kids [5 3 0 R] /Count 1 >>", kPage}, 1, "p",
       "Page tree reference is wrong type (integer)"},
      {"a page whose contents are a number", {"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Contents 7 >>"}, 1, "b",
       "Page contents object (page 1) is wrong type (integer)"},
      // Counting the leaves of a tree that shares its kids must not take
      // exponential time, and a count beyond the objects never sizes arrays.
      // Kids are told apart by number and generation together: a negative number or a
      // generation beyond 2^20 must neither break the count nor pass for another kid.
      {"a kid with a negative object number", {"<< /Type /Pages /Kids [-3 0 R 3 0 R] /Count 0 >>", kPage}, 1, "p", ""},
      {"a dangling kid whose numbers packed like a page's", {"<< /Type /Pages /Kids [3 0 R 4 7340032 R] /Count 0 >>", kPage}, 1, "p", ""},
      {"shared kids", {"<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 0 >>", "<< /Type /Pages /Kids [4 0 R 4 0 R] >>",
                       "<< /Type /Pages /Kids [5 0 R 5 0 R] >>", kPage}, 5, "ppppp", ""},
  };
  // An untrusted count is made only when asked for: pages asked for first, or past the
  // end, must come out as they do once the count is made.
  for (const bool countFirst : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (countFirst ? ", count first" : ", pages first"));
      // The first string of a case is the root of the page tree, object 2, placed by
      // catalogAndPages(); the others follow as objects 3 and up, which is how the Kids arrays
      // refer to them.
      std::vector<std::string> objects = catalogAndPages(c.objects[0]);
      objects.insert(objects.end(), c.objects.begin() + 1, c.objects.end());
      auto opened = openBytes(buildPdf(objects));
      ASSERT_TRUE(opened->doc->isOk()) << opened->reports;
      PdfCatalog* catalog = opened->doc->getCatalog();
      if (countFirst) {
        ASSERT_EQ(catalog->getNumPages(), c.pages);
      }
      // In the second round this is the first question put to the catalog, so a page past the end
      // has to be refused before anything has asked for the count.
      EXPECT_EQ(catalog->getPage(c.pages + 1), nullptr);
      EXPECT_FALSE(catalog->hasPage(c.pages + 1));
      std::string blank;
      // Loops, wrong references and bad contents are reported when a page is loaded, so the
      // capture covers this loop and not the opening.
      testing::internal::CaptureStderr();
      for (int n = 1; n <= c.pages; ++n) {
        ASSERT_TRUE(catalog->hasPage(n));
        PdfPage* page = catalog->getPage(n);
        ASSERT_NE(page, nullptr);
        blank += boxText(page->getMediaBox()) == "0 0 50 50" ? 'b' : 'p';
      }
      std::string reports = testing::internal::GetCapturedStderr();
      EXPECT_EQ(blank, c.blank);
      // An empty string is found at position 0 of any text, so cases without an expected report
      // pass here whatever was printed.
      EXPECT_NE(reports.find(c.report), std::string::npos) << reports;
      EXPECT_EQ(catalog->getPage(0), nullptr);
      EXPECT_EQ(catalog->getPage(c.pages + 1), nullptr);
      // Asked once more after the pages are loaded: damage met on the way, such as a loop or
      // missing leaves, must not change the count.
      EXPECT_EQ(catalog->getNumPages(), c.pages);
    }
  }
}

TEST(PdfCatalog, SharedKidsAreCountedOnce) {
  // 40 levels of a node listing the next one twice: 2^40 leaves on paper.
  std::vector<std::string> objects = catalogAndPages("<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 0 >>");
  for (int level = 0; level < 40; ++level) {
    // The object about to be pushed has the number size() + 1, so size() + 2 is the one after it.
    // In the first pass object 3 lists object 4; in the last, object 42 lists object 43, the leaf
    // pushed after the loop.
    int next = static_cast<int>(objects.size()) + 2;
    objects.push_back("<< /Type /Pages /Kids [" + std::to_string(next) + " 0 R " +
                      std::to_string(next) + " 0 R] >>");
  }
  objects.push_back(kPage);
  // The limit of five seconds is far above what linear work needs and far below what following
  // every path would take, so it does not depend on a fast machine. The steady clock is not moved
  // by changes of the system time.
  auto start = std::chrono::steady_clock::now();
  auto opened = openBytes(buildPdf(objects));
  ASSERT_TRUE(opened->doc->isOk());
  // Page 1 walks only down to the first leaf: the count's overflow is not met yet.
  testing::internal::CaptureStderr();
  EXPECT_NE(opened->doc->getCatalog()->getPage(1), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("too many pages"), std::string::npos);
  testing::internal::CaptureStderr();
  // The tree names far more pages than the file could hold. The count is cut near the number of
  // objects: there are 43, so at most 44 pages may come out.
  EXPECT_LE(opened->doc->getNumPages(), static_cast<int>(objects.size()) + 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Page tree contains too many pages"),
            std::string::npos);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(PdfPage, BoxesRotationAndInheritance) {
  struct Case {
    const char* parent;
    const char* page;
    const char* media;
    const char* crop;
    const char* bleed;
    int rotate;
    double userUnit;
  };
  // MediaBox, CropBox and Rotate come from the parent unless the page has its own; BleedBox and
  // UserUnit are not inherited. Corners are put in order, and a box of three numbers is passed
  // over for the parent's. The crop box is cut to the media box: [-10 20 150 50] in a 100 by 100
  // page becomes 0 20 100 50, and one wholly outside shrinks to the corner 100 100. A missing
  // bleed box takes the value of the crop box.
  const Case cases[] = {
      {"", "", "0 0 612 792", "0 0 612 792", "0 0 612 792", 0, 1},
      {"/MediaBox [0 0 200 300] /Rotate 90", "", "0 0 200 300", "0 0 200 300", "0 0 200 300", 90, 1},
      {"/Rotate 90", "/Rotate -90", "0 0 612 792", "0 0 612 792", "0 0 612 792", 270, 1},
      {"/Rotate 90", "/Rotate 450.0", "0 0 612 792", "0 0 612 792", "0 0 612 792", 90, 1},
      {"", "/Rotate 450 /MediaBox [612 792 0 0]", "0 0 612 792", "0 0 612 792", "0 0 612 792", 90, 1},
      {"/BleedBox [1 1 2 2]", "/MediaBox [0 0 100 100] /CropBox [-10 20 150 50]", "0 0 100 100",
       "0 20 100 50", "0 20 100 50", 0, 1},
      {"/CropBox [10 10 20 20]", "/MediaBox [0 0 100 100] /CropBox [200 200 300 300]", "0 0 100 100",
       "100 100 100 100", "100 100 100 100", 0, 1},
      // A user unit below 1 is taken as both peers take it; one that is not positive, or past
      // the 75,000 readers take, is 1.
      {"/MediaBox [0 0 10 10]", "/MediaBox [0 0 10] /UserUnit 0.5", "0 0 10 10", "0 0 10 10", "0 0 10 10", 0, 0.5},
      {"", "/UserUnit 2", "0 0 612 792", "0 0 612 792", "0 0 612 792", 0, 2},
      {"/UserUnit 3", "", "0 0 612 792", "0 0 612 792", "0 0 612 792", 0, 1},
      {"", "/UserUnit 0", "0 0 612 792", "0 0 612 792", "0 0 612 792", 0, 1},
      {"", "/UserUnit -2", "0 0 612 792", "0 0 612 792", "0 0 612 792", 0, 1},
      {"", "/UserUnit 80000", "0 0 612 792", "0 0 612 792", "0 0 612 792", 0, 1},
      // Drawing turns a page by quarter turns only: any other angle goes to the nearest one,
      // so the size reported and the page drawn agree.
      {"", "/Rotate 45", "0 0 612 792", "0 0 612 792", "0 0 612 792", 90, 1},
      {"", "/Rotate 44", "0 0 612 792", "0 0 612 792", "0 0 612 792", 0, 1},
      {"", "/Rotate 135", "0 0 612 792", "0 0 612 792", "0 0 612 792", 180, 1},
      {"", "/Rotate -45", "0 0 612 792", "0 0 612 792", "0 0 612 792", 0, 1},
      {"", "/Rotate 3600", "0 0 612 792", "0 0 612 792", "0 0 612 792", 0, 1},
      {"", "/Rotate -2147483648", "0 0 612 792", "0 0 612 792", "0 0 612 792", 270, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.parent) + " | " + c.page);
    auto opened = openBytes(buildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>",
         std::string("<< /Type /Pages /Kids [3 0 R] /Count 1 ") + c.parent + " >>",
         std::string("<< /Type /Page /Parent 2 0 R ") + c.page + " >>"}));
    ASSERT_TRUE(opened->doc->isOk());
    PdfPage* page = opened->doc->getCatalog()->getPage(1);
    EXPECT_EQ(boxText(page->getMediaBox()), c.media);
    EXPECT_EQ(boxText(page->getCropBox()), c.crop);
    EXPECT_EQ(boxText(page->getAttributes()->getBleedBox()), c.bleed);
    // Angles are brought into 0 to 359 and then rounded to a quarter turn, with halves going up:
    // -45 is 315, halfway between 270 and 360, and gives 0. The smallest int leaves -128 after
    // division by 360, which is 232 and nearest to 270; negating it first would overflow.
    EXPECT_EQ(page->getRotate(), c.rotate);
    EXPECT_EQ(page->getAttributes()->getUserUnit(), c.userUnit);
  }
}

// Object 3 fills the first five places of the page tree and objects 6 to 10 the rest, which makes
// ten pages. Object 4 is the annotation with an attachment and object 5 the empty stream that both
// attachments share.
TEST(PdfCatalog, PageLabelsAndEmbeddedFiles) {
  std::vector<std::string> objects = catalogAndPages(
      "<< /Type /Pages /Kids [3 0 R 3 0 R 3 0 R 3 0 R 3 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R] /Count 10 >>",
      "/PageLabels << /Nums [0 << /S /r >> 4 << /P (A-) /St 8 /S /rr >>] >>"
      " /Names << /EmbeddedFiles << /Names [(a.txt) << /F (a.txt) /EF << /F 5 0 R >> >>] >> >>");
  objects.push_back("<< /Type /Page /Annots [4 0 R] >>");
  objects.push_back("<< /Type /Annot /Subtype /FileAttachment /Contents (note.txt) /FS << /EF << /F 5 0 R >> >> >>");
  objects.push_back("<< /Length 0 >>\nstream\n\nendstream");
  for (int i = 0; i < 5; ++i) objects.push_back(kPage);
  auto opened = openBytes(buildPdf(objects));
  ASSERT_TRUE(opened->doc->isOk()) << opened->reports;
  const auto& labels = opened->doc->getCatalog()->getPageLabels();
  ASSERT_EQ(labels.size(), 2u);
  // Nums counts pages from 0 and the ranges from 1, so the keys 0 and 4 start ranges at pages 1
  // and 5. A range ends just before the next one, and the last ends with the document.
  EXPECT_EQ(labels[0]->firstPage, 1);
  EXPECT_EQ(labels[0]->lastPage, 4);
  EXPECT_EQ(labels[0]->style, 'r');
  EXPECT_EQ(utf8(labels[0]->prefix), "");
  EXPECT_EQ(labels[0]->start, 1);
  EXPECT_EQ(labels[1]->firstPage, 5);
  EXPECT_EQ(labels[1]->lastPage, 10);
  // The name rr is no numbering style, which leaves style 0, while the prefix and the start value
  // of the same range are still used.
  EXPECT_EQ(labels[1]->style, 0);
  EXPECT_EQ(utf8(labels[1]->prefix), "A-");
  EXPECT_EQ(labels[1]->start, 8);
  const auto& files = opened->doc->getCatalog()->getEmbeddedFiles();
  // The files of the name tree come first, then those of annotations. Object 3 serves five page
  // numbers, but its attachment is listed once.
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(utf8(files[0]->name), "a.txt");
  EXPECT_EQ(utf8(files[1]->name), "note.txt");
  EXPECT_EQ(files[1]->streamRef.num, 5);
  // A document read from memory has no folder to take a base from, so it gets this fixed one.
  // Making the right side a std::string compares the characters and not two pointers.
  EXPECT_EQ(opened->doc->getCatalog()->getBaseURI()->cstr(), std::string("file://localhost/"));
}

// Page trees whose counts are missing or below 0, or whose nodes' counts lie where the root's
// is right, give the pages qpdf lists, in its order: the leaves under the nodes that say
// nothing true of their pages.
TEST(PdfCatalog, PageTreesWithoutUsableCountsListThePagesQpdfLists) {
  // Leaves are numbered so that the right order is the ascending one. With a node counting 3 over
  // the leaves 4 and 5, the pages must still be 4, 5, 6, 7; taking the 3 at its word would put
  // object 6 on page 4 and lose object 7.
  const struct {
    const char* what;
    std::vector<std::string> tree;  // from object 2, the root; leaves are kPage
  } cases[] = {
      {"root counting -1",
       {"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count -1 >>", kPage, kPage, kPage}},
      {"root without a count", {"<< /Type /Pages /Kids [3 0 R 4 0 R] >>", kPage, kPage}},
      {"a node without a count first",
       {"<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 4 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R 6 0 R] >>", kPage, kPage, kPage, kPage}},
      {"a node counting -2 last",
       {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 4 >>", kPage,
        "<< /Type /Pages /Kids [5 0 R 6 0 R 7 0 R] /Count -2 >>", kPage, kPage, kPage}},
      {"a node counting 3 over 2 leaves",
       {"<< /Type /Pages /Kids [3 0 R 6 0 R 7 0 R] /Count 4 >>",
        "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 3 >>", kPage, kPage, kPage, kPage}},
      {"a node counting 1 over 3 leaves",
       {"<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 4 >>",
        "<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R] /Count 1 >>", kPage, kPage, kPage, kPage}},
      {"two levels without counts",
       {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 4 >>", "<< /Type /Pages /Kids [5 0 R 6 0 R] >>",
        kPage, "<< /Type /Pages /Kids [7 0 R 8 0 R] >>", kPage, kPage, kPage}},
  };
  kel_test::TempFolder folder("lectio-doc");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = (folder / "tree.pdf").string();
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    objects.insert(objects.end(), c.tree.begin(), c.tree.end());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is opened below. Each case writes over the same file, which is why it is truncated.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << buildPdf(objects);
    auto opened = doctest::openFile(path);
    ASSERT_TRUE(opened->doc->isOk()) << opened->reports;
    PdfCatalog* catalog = opened->doc->getCatalog();
    std::string ours;
    for (int n = 1; n <= catalog->getNumPages(); ++n) {
      catalog->getPage(n);
      ours += std::to_string(catalog->getPageRef(n).num) + " 0 R\n";
    }
    // qpdf warns about these trees, and the redirection keeps its warnings out of the text
    // compared. The script prints each page's object in the form "3 0 R", one a line, as the loop
    // above builds it.
    auto judged =
        kel_test::RunCommand("qpdf --json --json-key=pages '" + path +
                             "' 2>/dev/null | /usr/bin/python3 -c \"import json,sys\n"
                             "for p in json.load(sys.stdin)['pages']: print(p['object'])\"");
    EXPECT_EQ(ours, judged.output);
    // Guards against agreement by failure: if qpdf or python3 gave nothing and no page was found
    // either, the comparison above would still pass.
    EXPECT_NE(ours, "");
  }
}

// qpdf reads the same labels and name-tree attachments.
TEST(PdfCatalog, PageLabelsAndAttachmentsAgreeWithQpdf) {
  kel_test::TempFolder folder("lectio-doc");
  const std::string path = (folder / "labels.pdf").string();
  std::ofstream(path, std::ios::binary) << buildPdf(
      {"<< /Type /Catalog /Pages 2 0 R /PageLabels << /Kids [7 0 R 8 0 R] >>"
       " /Names << /EmbeddedFiles << /Kids [9 0 R] >> >> >>",
       "<< /Type /Pages /Kids [3 0 R 4 0 R 6 0 R] /Count 3 >>", kPage, kPage,
       "<< /Type /EmbeddedFile /Length 1 >>\nstream\nx\nendstream", kPage,
       "<< /Nums [0 << /S /r >>] >>", "<< /Nums [2 << /P (A-) /St 8 /S /D >>] >>",
       "<< /Names [(a.txt) << /Type /Filespec /F (a.txt) /EF << /F 5 0 R >> >>"
       " (b.bin) << /Type /Filespec /UF (b.bin) /EF << /F 5 0 R >> >>] >>"});
  auto opened = doctest::openFile(path);
  ASSERT_TRUE(opened->doc->isOk()) << opened->reports;
  std::string ours;
  // Each range becomes one line of first page, style, prefix and start, with - for no style. The
  // file gives "1 r", an empty prefix and 1, then "3 D A- 8"; the two ranges come from separate
  // kids of the number tree.
  for (const auto& range : opened->doc->getCatalog()->getPageLabels()) {
    ours += std::to_string(range->firstPage) + " " + (range->style ? std::string(1, static_cast<char>(range->style)) : "-") +
            " " + utf8(range->prefix) + " " + std::to_string(range->start) + "\n";
  }
  // The script is passed to the shell between double quotes, so it may contain only single quotes
  // itself. It adds 1 to qpdf's index, which counts from 0, removes the slash from the style and
  // the u: that marks strings in qpdf's JSON, and fills in the same defaults as the line built
  // above.
  const std::string script =
      "import json,sys\n"
      "for l in json.load(sys.stdin)['pagelabels']:\n"
      "  d=l['label']\n"
      "  print(l['index']+1, d.get('/S','/-')[1:], d.get('/P','u:')[2:], d.get('/St',1))\n";
  auto judged = kel_test::RunCommand("qpdf --json --json-key=pagelabels '" + path +
                                     "' | /usr/bin/python3 -c \"" + script + "\"");
  // The status of a pipeline is that of its last command, here python3, which fails if qpdf hands
  // it no valid JSON.
  ASSERT_EQ(judged.exitCode, 0) << judged.output;
  EXPECT_EQ(ours, judged.output);

  std::string files;
  for (const auto& file : opened->doc->getCatalog()->getEmbeddedFiles()) {
    // This is the form in which qpdf lists attachments, for example "a.txt -> 5,0", so the two
    // texts can be compared as they are.
    files += utf8(file->name) + " -> " + std::to_string(file->streamRef.num) + "," +
             std::to_string(file->streamRef.gen) + "\n";
  }
  auto listed = kel_test::RunCommand("qpdf --list-attachments '" + path + "'");
  EXPECT_EQ(files, listed.output);
}

TEST(PdfDocument, HeaderAndErrorCodes) {
  const std::string good = buildPdf(catalogAndPages("<< /Type /Pages /Kids [3 0 R] /Count 1 >>") ,"");
  std::string withPage = buildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", kPage});
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    int error;
    double version;
    const char* report;
  };
  // Removes the header line, eight characters and the line end. The rest of the file moves up by
  // nine bytes, and the document must still open, with version 0.
  std::string noHeader = withPage.substr(9);
  std::string brokenXref = withPage;
  // The search text is ten characters long, so adding 10 leads to the first digit of the offset.
  // Writing 9 there sends the reader to a wrong place and makes it rebuild the table.
  brokenXref.replace(brokenXref.find("startxref\n") + 10, 1, "9");
  const Case cases[] = {
      {"junk before the header", "0123456789" + withPage, true, 0, 1.7, ""},
      {"no header", noHeader, true, 0, 0, "May not be a PDF file (continuing anyway)"},
      {"version above 2.0", "%PDF-2.1" + withPage.substr(8), true, 0, 2.1,
       "PDF version 2.1 -- lectio supports version 2.0 (continuing anyway)"},
      {"broken cross-reference", brokenXref, true, 0, 1.7,
       "PDF file is damaged - attempting to reconstruct xref table..."},
      {"no PDF at all", std::string(3000, 'x'), false, 3, 0, "Couldn't read xref table"},
      {"catalog without pages", buildPdf({"<< /Type /Catalog >>"}), false, 2, 1.7,
       "Couldn't read page catalog"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto opened = openBytes(c.bytes);
    EXPECT_EQ(opened->doc->isOk(), c.ok) << opened->reports;
    // The code tells the failures apart: 0 for none, 2 for a catalog that cannot be read and 3 for
    // a missing cross-reference table. The test of file names and passwords covers 1 and 4.
    EXPECT_EQ(opened->doc->getErrorCode(), c.error);
    EXPECT_DOUBLE_EQ(opened->doc->getPdfVersion(), c.version);
    EXPECT_NE(opened->reports.find(c.report), std::string::npos) << opened->reports;
    if (c.ok) {
      EXPECT_EQ(opened->doc->getNumPages(), 1);
    }
  }
  (void)good;
}

// Runs `parse` with the reports of the object layer collected.
std::vector<std::string> collectReports(const std::function<void()>& parse) {
  std::vector<std::string> reports;
  // A lambda without captures can be passed as a plain function pointer, so the vector travels
  // through the data argument. Pushing the message copies its characters, and they need not
  // outlive the call.
  setErrorCallback(
      [](void* data, ErrorCategory, int, const char* message) {
        static_cast<std::vector<std::string>*>(data)->push_back(message);
      },
      &reports);
  parse();
  // The callback holds the address of a local vector, so it has to be removed before this function
  // returns.
  setErrorCallback(nullptr, nullptr);
  return reports;
}

TEST(PdfDocument, ReportsOfOneDocumentAreBoundedAndTheRestCounted) {
  // 400,000 numbers where the catalog's dictionary wants keys: each used to print its own line.
  std::string keys = "<<";
  for (int i = 0; i < 400000; ++i) keys += " 1";
  keys += " >>";
  const std::vector<std::string> reports = collectReports([&] {
    // The document lives only inside the lambda, so whatever is reported while it closes is still
    // collected.
    auto opened = openBytes(
        buildPdf(catalogAndPages("<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "/Keys " + keys),
                 ""));
    EXPECT_TRUE(opened->doc->isOk());
  });
  // The reports shown in full are followed by a single one that counts the rest.
  ASSERT_EQ(reports.size(), size_t{ErrorReportBudget::kShown} + 1);
  EXPECT_EQ(reports[0], "Dictionary key must be a name object");
  const std::string& last = reports.back();
  EXPECT_NE(last.find("more errors in this document were not shown"), std::string::npos) << last;
  // The last report begins with its number, which stoll reads up to the first character that is no
  // digit. Nearly all of the 400,000 bad keys must be in it.
  EXPECT_GT(std::stoll(last), 399000);
}

TEST(PdfDocument, AnObjectNestedFarTooDeepIsOneReport) {
  // 400,000 levels of "[<</A " in the catalog, below one more array, never closed: past the
  // parser's depth limit the rest of the object is skipped, not read bracket by bracket.
  std::string deep = "[";
  for (int i = 0; i < 400000; ++i) deep += "[<</A ";
  const std::vector<std::string> reports = collectReports([&] {
    auto opened = openBytes(buildPdf(
        catalogAndPages("<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "/Deep " + deep), ""));
    EXPECT_TRUE(opened->doc->isOk());
    EXPECT_EQ(opened->doc->getNumPages(), 1);
  });
  // One report for the whole object: a parser that went on bracket by bracket after the limit
  // would repeat it for the levels below.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find("nested too deeply"), std::string::npos) << reports[0];
}

TEST(PdfDocument, FileNamesAndPasswords) {
  kel_test::TempFolder folder("lectio-doc");
  auto missing = doctest::openFile((folder / "missing.pdf").string());
  // Code 1 stands for a file that could not be opened, and it is the code for a name too long as
  // well.
  EXPECT_EQ(missing->doc->getErrorCode(), 1);
  EXPECT_NE(missing->reports.find("Couldn't open file"), std::string::npos);
  // A name longer than the platform allows is refused rather than cut, which
  // could open another file.
  std::string longName = (folder / std::string(300, 'a')).string();
  auto tooLong = doctest::openFile(longName);
  EXPECT_EQ(tooLong->doc->getErrorCode(), 1);

  const std::string plain = (folder / "plain.pdf").string();
  const std::string locked = (folder / "locked.pdf").string();
  std::ofstream(plain, std::ios::binary)
      << buildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>"});
  // The first password after --encrypt opens the file for a user and the second is the owner's;
  // 256 is the key length in bits.
  auto result = kel_test::RunCommand("qpdf --encrypt secret owner 256 -- " + plain + " " + locked);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  auto wrong = doctest::openFile(locked, "wrong");
  EXPECT_FALSE(wrong->doc->isOk());
  EXPECT_EQ(wrong->doc->getErrorCode(), 4);
  // A wrong password leaves the contents unreadable but does not mean a damaged file, so it must
  // not start a rebuild of the cross-reference table.
  EXPECT_EQ(wrong->reports.find("reconstruct"), std::string::npos) << wrong->reports;
  auto right = doctest::openFile(locked, "secret");
  ASSERT_TRUE(right->doc->isOk()) << right->reports;
  // The box differs from the default page size, which shows that the page's own dictionary was
  // read and not replaced by defaults.
  EXPECT_EQ(boxText(right->doc->getCatalog()->getPage(1)->getMediaBox()), "0 0 300 400");
  // A document opened by name gets a base other than the fixed one given to documents from memory.
  EXPECT_NE(right->doc->getCatalog()->getBaseURI()->cstr(), std::string("file://localhost/"));

  // Reopening for writing a read-only file gives false but a usable document.
  std::filesystem::permissions(plain, std::filesystem::perms::owner_read);
  auto reopened = doctest::openFile(plain);
  ASSERT_TRUE(reopened->doc->isOk());
  // Only the superuser may write a file without write permission.
  EXPECT_EQ(reopened->doc->reopenForUpdate(true, nullptr, nullptr), geteuid() == 0);
  EXPECT_TRUE(reopened->doc->isOk());
  EXPECT_EQ(reopened->doc->getNumPages(), 1);
  // Reopening for reading succeeds on the same file, where write permission does not matter.
  EXPECT_TRUE(reopened->doc->reopenForUpdate(false, nullptr, nullptr));
  auto memory = openBytes(buildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", kPage}));
  // A document from memory has no file to write to. The call gives false and, as for the read-only
  // file, leaves the document usable.
  EXPECT_FALSE(memory->doc->reopenForUpdate(true, nullptr, nullptr));
  EXPECT_TRUE(memory->doc->isOk());
}

// 100,000 siblings whose last "Next" leads back to the middle of the list: every item is
// read once, in order, and the list ends at the loop.
TEST(PdfOutline, AHundredThousandSiblingsEndingInALoop) {
  constexpr int kItems = 100000;
  std::vector<std::string> objects = catalogAndPages("<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                     "/Outlines 4 0 R");
  objects.push_back(kPage);
  // The items are objects 5 to 100004, so Last names a number past the final item. The walk cannot
  // end by reaching it and has to notice the loop.
  objects.push_back("<< /First 5 0 R /Last " + std::to_string(5 + kItems) + " 0 R >>");
  for (int i = 0; i < kItems; ++i) {
    // The final item leads back to object 50005, which is T50000. Following it without a check
    // would repeat the second half for ever.
    const int next = i + 1 < kItems ? 5 + i + 1 : 5 + kItems / 2;
    objects.push_back("<< /Title (T" + std::to_string(i) + ") /Next " + std::to_string(next) + " 0 R >>");
  }
  auto opened = openBytes(buildPdf(objects));
  ASSERT_TRUE(opened->doc->isOk());
  EXPECT_NE(opened->reports.find("Loop detected in outline"), std::string::npos);
  const auto& items = opened->doc->getOutline()->getItems();
  // Exactly one entry for each item: none is lost at the loop and none of the second half appears
  // twice.
  ASSERT_EQ(items.size(), size_t(kItems));
  EXPECT_EQ(utf8(items[0]->getTitle()), "T0");
  EXPECT_EQ(utf8(items.back()->getTitle()), "T" + std::to_string(kItems - 1));
}

TEST(PdfOutline, TopLevelItemsActionsAndLoops) {
  std::vector<std::string> objects = catalogAndPages("<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                     "/Outlines 4 0 R");
  objects.push_back(kPage);
  objects.push_back("<< /First 5 0 R /Last 8 0 R >>");
  objects.push_back("<< /Title (One) /Dest [3 /XYZ null 700 0] /A << /S /URI /URI (x:y) >> /Next 6 0 R /Count 2 >>");
  objects.push_back("<< /Title <FEFF00C9> /A << /S /URI /URI (www.example.org) >> /Next 7 0 R >>");
  objects.push_back("<< /Title (Three) /Dest [5 /FitH] /A << /S /Named /N /NextPage >> /Next 5 0 R >>");
  objects.push_back("<< /Title (never reached) >>");
  auto opened = openBytes(buildPdf(objects));
  ASSERT_TRUE(opened->doc->isOk());
  EXPECT_NE(opened->reports.find("Loop detected in outline"), std::string::npos);
  const auto& items = opened->doc->getOutline()->getItems();
  // Object 7 leads back to object 5, so the list ends after three items, and object 8 is not
  // reached although Last names it.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(utf8(items[0]->getTitle()), "One");
  EXPECT_TRUE(items[0]->isOpen());
  ASSERT_NE(items[0]->getAction(), nullptr);
  // The first item has both a Dest and an A entry, and the destination wins over the URI action.
  // The cast below relies on this check of the kind.
  ASSERT_EQ(items[0]->getAction()->getKind(), actionGoTo);
  LinkDestination* dest = static_cast<LinkGoTo*>(items[0]->getAction())->getDest();
  ASSERT_NE(dest, nullptr);
  // A page given as a number counts from 0, so 3 is page 4, although the document has one page.
  // The null leaves the left edge unchanged, whereas the zoom of 0 still counts as given.
  EXPECT_EQ(dest->getPageNum(), 4);
  EXPECT_FALSE(dest->getChangeLeft());
  EXPECT_TRUE(dest->getChangeTop());
  EXPECT_EQ(dest->getTop(), 700);
  EXPECT_TRUE(dest->getChangeZoom());
  // The title is UTF-16 with a byte order mark; U+00C9 takes these two bytes in UTF-8.
  EXPECT_EQ(utf8(items[1]->getTitle()), "\xC3\x89");
  ASSERT_NE(items[1]->getAction(), nullptr);
  // A URI that starts with www and has no scheme gets one put in front.
  EXPECT_STREQ(static_cast<LinkURI*>(items[1]->getAction())->getURI()->cstr(), "http://www.example.org");
  EXPECT_FALSE(items[1]->isOpen());
  // An invalid "Dest" leaves no action even though "A" is valid.
  EXPECT_EQ(items[2]->getAction(), nullptr);
}

}  // namespace
