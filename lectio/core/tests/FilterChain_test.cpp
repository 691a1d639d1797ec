/*
 * Builds decoder chains with addFilters from dictionary text, reads them to the end and checks
 * what comes out. Each test goes through decodeWith, which parses the dictionary, stacks its
 * filters over the given bytes and returns the decoded data, the kind of the outermost stream and
 * the captured stderr. Compressed input is made on the spot with zlib, so no binary data is stored
 * here.
 */
#include "core/FilterChain.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "core/Lexer.h"
#include "core/MemStream.h"
#include "core/Parser.h"

namespace {

// An empty reports string means that nothing at all went to stderr; data may hold NUL bytes, so
// compare it whole.
struct Chain {
  std::string data;
  std::string reports;
  StreamKind topKind;
};

// Builds the chain the dictionary text names over bytes and reads it.
Chain decodeWith(const std::string& dictText, const std::string& bytes) {
  PdfObject noDict;
  noDict.initNull();
  PdfParser parser(
      nullptr,
      new PdfLexer(nullptr, new MemStream(dictText.data(), 0,
                                          static_cast<unsigned>(dictText.size()), &noDict)),
      false);
  PdfObject dict;
  parser.parseObject(&dict);
  // Made null again so that the second memory stream also gets a null dictionary, whatever the
  // first did with the object.
  noDict.initNull();
  Chain result;
  // Capturing starts after the parse, so reports covers only building, resetting and reading the
  // chain.
  testing::internal::CaptureStderr();
  std::unique_ptr<Stream> top(addFilters(
      new MemStream(bytes.data(), 0, static_cast<unsigned>(bytes.size()), &noDict), &dict, 0));
  result.topKind = top->getKind();
  top->reset();
  // An int, not a char: a decoded byte 0xff must stay distinct from EOF, or the loop would stop
  // early.
  int c;
  while ((c = top->getChar()) != EOF) result.data += static_cast<char>(c);
  result.reports = testing::internal::GetCapturedStderr();
  dict.free();
  return result;
}

std::string deflate(const std::string& text) {
  // compressBound gives the largest size the output can need; compress then writes the real size
  // back, and the resize cuts the unused tail.
  uLongf size = compressBound(text.size());
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(text.data()),
           text.size());
  out.resize(size);
  return out;
}

// Pairs the full name with the key /Filter and the short name with /F, so both spellings of the
// key are covered too. Empty input is enough because only the kind is compared.
TEST(FilterChain, NamesAndAbbreviationsBuildTheSameDecoders) {
  const std::vector<std::tuple<std::string, std::string, StreamKind>> cases = {
      {"ASCIIHexDecode", "AHx", streamKindASCIIHex}, {"ASCII85Decode", "A85", streamKindASCII85},
      {"LZWDecode", "LZW", streamKindLZW},           {"RunLengthDecode", "RL", streamKindRunLength},
      {"CCITTFaxDecode", "CCF", streamKindCCITTFax}, {"DCTDecode", "DCT", streamKindDCT},
      {"FlateDecode", "Fl", streamKindFlate},
  };
  for (const auto& [full, abbreviation, kind] : cases) {
    SCOPED_TRACE(full);
    EXPECT_EQ(kind, decodeWith("<< /Filter /" + full + " >>", "").topKind);
    EXPECT_EQ(kind, decodeWith("<< /F /" + abbreviation + " >>", "").topKind);
  }
  // Stands apart from the table because it is tried under its full name only.
  EXPECT_EQ(streamKindJPX, decodeWith("<< /Filter /JPXDecode >>", "").topKind);
}

TEST(FilterChain, ArrayDecodesInOrder) {
  // The text is deflated first and hex-encoded second, so the first filter in the array must undo
  // the hex and the second the compression.
  const std::string hexOfDeflated = [] {
    std::string hex;
    // Two hex digits and the NUL that snprintf adds.
    char b[3];
    // The unsigned type matters: a negative char such as 0x9c would print as "ffffff9c" and be cut
    // to "ff".
    for (unsigned char c : deflate("hello chain")) {
      snprintf(b, sizeof b, "%02x", c);
      hex += b;
    }
    // The ">" marks the end of ASCII hex data.
    return hex + ">";
  }();
  const Chain chain = decodeWith("<< /Filter [/AHx /FlateDecode] >>", hexOfDeflated);
  EXPECT_EQ("hello chain", chain.data);
  EXPECT_EQ("", chain.reports);
}

TEST(FilterChain, UnknownOrBadFiltersGiveAnEmptyStreamWithAReport) {
  const std::string deflated = deflate("hidden");
  // One bad entry empties the whole result: in the first and last cases a valid FlateDecode comes
  // first, yet "hidden" must not appear. Names match exactly, including case, so "fl" is not "Fl".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<< /Filter [/FlateDecode /Bogus] >>", "Unknown filter 'Bogus'"},
      {"<< /Filter /fl >>", "Unknown filter 'fl'"},
      {"<< /Filter /Flate >>", "Unknown filter 'Flate'"},
      {"<< /Filter /JBIG2 >>", "Unknown filter 'JBIG2'"},
      {"<< /Filter [/FlateDecode 7] >>", "Bad filter name"},
  };
  for (const auto& [dict, report] : cases) {
    SCOPED_TRACE(dict);
    const Chain chain = decodeWith(dict, deflated);
    EXPECT_EQ("", chain.data);
    EXPECT_NE(std::string::npos, chain.reports.find(report)) << chain.reports;
  }
  // A /Filter value that is neither a name nor an array is reported as well, but here the bytes
  // come through unfiltered.
  const Chain badAttribute = decodeWith("<< /Filter 7 >>", "raw");
  EXPECT_EQ("raw", badAttribute.data);
  EXPECT_NE(std::string::npos, badAttribute.reports.find("Bad 'Filter' attribute in stream"));
}

TEST(FilterChain, OverlongChainsGiveAnEmptyStreamWithAReport) {
  const auto chainOf = [](int count) {
    std::string dict = "<< /Filter [";
    for (int i = 0; i < count; ++i) dict += "/AHx ";
    return dict + "] >>";
  };
  // One decoder per name used to be stacked, until the stack ran out.
  for (int count : {33, 200000}) {
    SCOPED_TRACE(count);
    const Chain chain = decodeWith(chainOf(count), "41>");
    EXPECT_EQ("", chain.data);
    EXPECT_NE(std::string::npos, chain.reports.find("Bad 'Filter' attribute in stream"));
  }
  // The first decoder turns "3431>" into "41"; the second reaches the end of its input without a
  // ">" and still gives 0x41, "A".
  EXPECT_EQ("A", decodeWith(chainOf(2), "3431>").data);
}

// A parameter array shorter than the filter array: the filters past its end get none.
// mutool decodes this stream (qpdf refuses it) to the same text.
TEST(FilterChain, ShortParameterArrayLeavesLaterFiltersWithout) {
  const std::string hex = "46696c74657220636861696e73206167726565>";  // "Filter chains agree"
  std::string rows;  // PNG rows of 4 bytes, each tagged None
  // The 39 characters make ten rows of a tag and 4 bytes. The last row has only "65>" left and is
  // padded with a space, which lies after the end mark and so does not reach the result.
  for (size_t i = 0; i < hex.size(); i += 4) rows += '\0' + (hex.substr(i, 4) + "   ").substr(0, 4);
  const Chain chain = decodeWith(
      "<< /Filter [/FlateDecode /AHx] /DecodeParms [<< /Predictor 12 /Columns 4 >>] >>", deflate(rows));
  EXPECT_EQ("Filter chains agree", chain.data);
  EXPECT_EQ("", chain.reports);
}

// Crypt must change nothing, whether it has parameters and a filter after it or stands alone
// without any.
TEST(FilterChain, CryptFilterPassesTheBytesOn) {
  for (const char* dict : {"<< /Filter [/Crypt /AHx] /DecodeParms [<< /Name /Identity >>] >>",
                           "<< /Filter /Crypt >>"}) {
    SCOPED_TRACE(dict);
    const Chain chain =
        decodeWith(dict, std::string(dict).find("AHx") != std::string::npos ? "41>" : "A");
    EXPECT_EQ("A", chain.data);
    EXPECT_EQ("", chain.reports);
  }
}

TEST(FilterChain, SingleParameterDictionaryIsNotAppliedToAnArray) {
  // With the predictor applied, the first byte of each row would be taken as a tag.
  const std::string deflated = deflate(
      "\x02"
      "abc");
  EXPECT_EQ(
      "\x02"
      "abc",
      decodeWith("<< /Filter [/FlateDecode] /DecodeParms << /Predictor 12 /Columns 3 >> >>",
                 deflated)
          .data);
  // Inside an array the dictionary does apply: 0x02 is the tag of a PNG "Up" row, which adds the
  // row above. The first row has zeros above it, so "abc" stays as it is and the tag disappears.
  EXPECT_EQ("abc",
            decodeWith("<< /Filter [/FlateDecode] /DecodeParms [<< /Predictor 12 /Columns 3 >>] >>",
                       deflated)
                .data);
}

}  // namespace
