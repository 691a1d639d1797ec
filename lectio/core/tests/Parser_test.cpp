/*
 * Feeds short PDF fragments to the parser and checks both the objects it builds and the errors it
 * prints. Most tests go through a fixture that owns the text, the parser and the collected stderr
 * output, and call next() once per top-level object. Tests that need a decryption key call
 * parseObject directly on the fixture's parser. Damaged input is expected to give a usable partial
 * object or one error object, after which parsing can continue.
 */
#include "core/Parser.h"

#include <gtest/gtest.h>

#include <string>

#include "core/GString.h"
#include "core/Lexer.h"
#include "core/MemStream.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/Stream.h"

namespace {

// A parser over text held by the fixture.
struct Parsed {
  explicit Parsed(std::string input, bool allowStreams = true) : text(std::move(input)) {
    PdfObject noDict;
    noDict.initNull();
    parser = std::make_unique<PdfParser>(
        nullptr,
        new PdfLexer(nullptr,
                     new MemStream(text.data(), 0, static_cast<unsigned>(text.size()), &noDict)),
        allowStreams);
  }
  // Reads one object and appends what the parser printed to reports, so reports covers the whole
  // life of the fixture. Stderr can have only one capture at a time, so this must not be called
  // inside another. The caller frees the returned object.
  PdfObject next() {
    PdfObject obj;
    testing::internal::CaptureStderr();
    parser->parseObject(&obj);
    reports += testing::internal::GetCapturedStderr();
    return obj;
  }
  // Declared before parser so that it is destroyed after it: the stream inside the lexer is built
  // on a pointer into this buffer.
  std::string text;
  std::unique_ptr<PdfParser> parser;
  std::string reports;
};

std::string readStream(Stream* stream) {
  std::string bytes;
  stream->reset();
  int c;
  while ((c = stream->getChar()) != EOF) bytes += static_cast<char>(c);
  return bytes;
}

TEST(PdfParser, ArrayHoldsAReference) {
  Parsed p("[1 2 R 7]");
  PdfObject array = p.next();
  ASSERT_TRUE(array.isArray());
  ASSERT_EQ(2, array.getArray()->count());
  PdfObject ref;
  // The tokens 1 2 R fold into one element, which is why the count is 2 and not 4. The raw getter
  // keeps the reference as it stands.
  array.getArray()->getRaw(0, &ref);
  ASSERT_TRUE(ref.isRef());
  EXPECT_EQ(1, ref.getRefNum());
  EXPECT_EQ(2, ref.getRefGen());
  array.free();
}

TEST(PdfParser, NestingStopsAtTheDepthLimit) {
  Parsed p(std::string(600, '[') + std::string(600, ']') + " 7");
  PdfObject top = p.next();
  PdfObject* level = &top;
  PdfObject holder;
  int depth = 0;
  bool skipped = false;
  while (level->isArray() && level->getArray()->count() > 0) {
    PdfObject first;
    level->getArray()->getRaw(0, &first);
    if (!first.isArray()) {
      skipped = first.isError();
      first.free();
      break;
    }
    // Walks down one level. The child was fetched before its parent is released and holds its own
    // share of the array, so it survives this free. The plain assignment then hands that share to
    // holder, and first must not be freed as well.
    holder.free();
    holder = first;
    level = &holder;
    ++depth;
  }
  EXPECT_EQ(PdfParser::kMaxDepth, depth + 1);  // the outermost array counts too
  EXPECT_TRUE(skipped);
  holder.free();
  top.free();
  PdfObject after = p.next();  // the skip ends at the bracket that closes the deep array
  EXPECT_TRUE(after.isInt() && after.getInt() == 7);
}

// Far past the limit, the rest of the object is one error and one report, whatever its kind,
// and parsing goes on after it; brackets that never close stop the skip at "endobj".
TEST(PdfParser, DeepNestingIsSkippedAsOneError) {
  const int levels = 100000;
  std::string mixed;
  // Each round opens a dictionary and an array, so half as many rounds give the same number of
  // levels as the other cases.
  for (int i = 0; i < levels / 2; ++i) mixed += "<</K [";
  for (int i = 0; i < levels / 2; ++i) mixed += "]>>";
  const struct {
    const char* name;
    std::string text;
    bool closed;
  } cases[] = {
      {"arrays", std::string(levels, '[') + std::string(levels, ']') + " 7", true},
      {"dictionaries and arrays", mixed + " 7", true},
      {"never closed", std::string(levels, '[') + " endobj 7", false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    Parsed p(test.text);
    PdfObject top = p.next();
    EXPECT_TRUE(top.isArray() || top.isDict());
    top.free();
    size_t reports = 0;
    for (size_t at = 0; (at = p.reports.find("nested too deeply", at)) != std::string::npos; ++at)
      ++reports;
    EXPECT_EQ(reports, 1u) << p.reports.substr(0, 400);
    EXPECT_EQ(p.reports.find("End of file"), std::string::npos);
    PdfObject after = p.next();
    if (!test.closed) {
      EXPECT_TRUE(after.isCmd("endobj"));  // left for the caller, read no further
      after.free();
      after = p.next();
    }
    EXPECT_TRUE(after.isInt() && after.getInt() == 7);
  }
}

TEST(PdfParser, DictionaryKeyThatIsNoNameIsSkippedWithAReport) {
  Parsed p("<< /A 1 2 >>");
  PdfObject dict = p.next();
  ASSERT_TRUE(dict.isDict());
  // After the pair /A 1 the parser meets 2 where a key should stand, drops it and goes on to the
  // closing brackets, which leaves one entry.
  EXPECT_EQ(1, dict.getDict()->count());
  EXPECT_NE(std::string::npos, p.reports.find("Dictionary key must be a name object"));
  dict.free();
}

TEST(PdfParser, UnterminatedContainersKeepWhatWasCollected) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"[1 2", "End of file inside array"}, {"<< /A 1", "End of file inside dictionary"}};
  for (const auto& [text, report] : cases) {
    SCOPED_TRACE(text);
    Parsed p(text);
    PdfObject obj = p.next();
    EXPECT_TRUE(obj.isArray() || obj.isDict());
    EXPECT_NE(std::string::npos, p.reports.find(report));
    obj.free();
  }
}

TEST(PdfParser, StreamLengthAndMissingEndstream) {
  struct Case {
    const char* name;
    std::string text;
    std::string data;
    const char* report;
  };
  // The recovery rows differ in where the search for the keyword has to begin. Length 10 covers
  // "hello", the line end and "ends", so the search must step back to find the keyword it has
  // already entered. In "endsendstream" a failed partial match must not swallow the real keyword.
  // The line end before the keyword is not data, but without any keyword the data run to the end
  // of the input, last newline included.
  const std::vector<Case> cases = {
      {"good", "<< /Length 5 >>\nstream\nhello\nendstream\n", "hello", ""},
      {"endobj instead of endstream", "<< /Length 3 >>\nstream\nhello\nendobj\n", "hello\nendobj\n",
       "Missing 'endstream'"},
      // A wrong Length: the data run to the first "endstream" after them, as qpdf recovers them.
      {"Length running into the next object",
       "<< /Length 60 >>\nstream\nhello\nendstream\nendobj\n2 0 obj\n<< /Length 3 >>\nstream\nabc"
       "\nendstream\n",
       "hello", "Missing 'endstream'"},
      {"Length too short", "<< /Length 2 >>\nstream\nhello\r\nendstream\n", "hello",
       "Missing 'endstream'"},
      {"Length ending inside the keyword", "<< /Length 10 >>\nstream\nhello\nendstream\n", "hello",
       "Missing 'endstream'"},
      {"Length past the end of the data",
       "<< /Length 9999 >>\nstream\nhello endstrea\nendsendstream\n", "hello endstrea\nends",
       "Missing 'endstream'"},
      {"no Length", "<< >>\nstream\nhello\nendstream\n", "", "Bad 'Length' attribute in stream"},
      {"data on the keyword's line", "<< /Length 5 >>\nstream  hello\nendstream\n", "hello", ""},
      {"comment on the keyword's line", "<< /Length 5 >>\nstream % c\nhello\nendstream\n", "hello",
       ""},
      {"blanks before the line end", "<< /Length 5 >>\nstream \t\r\nhello\nendstream\n", "hello",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p(c.text);
    PdfObject obj = p.next();
    // Without a Length there is no stream object at all, just an error, so there are no data to
    // compare.
    if (std::string(c.name) == "no Length") {
      EXPECT_TRUE(obj.isError());
    } else {
      ASSERT_TRUE(obj.isStream());
      EXPECT_EQ(c.data, readStream(obj.getStream()));
    }
    // An empty report here demands silence: well-formed streams must print nothing.
    if (*c.report)
      EXPECT_NE(std::string::npos, p.reports.find(c.report));
    else
      EXPECT_EQ("", p.reports);
    obj.free();
  }
}

TEST(PdfParser, StringsAreDecryptedWithTheObjectKey) {
  // RC4 is its own inverse: decrypting the decrypted bytes gives the original.
  const unsigned char key[5] = {1, 2, 3, 4, 5};
  GString plain("secret text");
  std::unique_ptr<GString> once(decryptString(&plain, key, cipherRC4, 5, 7, 0));
  // The encrypted bytes are written as a hex string because raw ones could contain parentheses or
  // backslashes, which mean something inside a literal string.
  Parsed p("<" + [&] {
    std::string hex;
    char b[3];
    for (int i = 0; i < once->length(); ++i) {
      snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(once->byteAt(i)));
      hex += b;
    }
    return hex;
  }() + ">");
  PdfObject obj;
  // The key is 5 bytes long and the string belongs to object 7, generation 0. These must match the
  // values given to decryptString above, since the object number and generation enter into the RC4
  // key.
  p.parser->parseObject(&obj, false, key, cipherRC4, 5, 7, 0, 0);
  ASSERT_TRUE(obj.isString());
  EXPECT_STREQ("secret text", obj.getString()->cstr());
  obj.free();
}

TEST(PdfParser, StreamsBehindTheIdentityCryptFilterAreNotDecrypted) {
  const unsigned char key[5] = {1, 2, 3, 4, 5};
  const struct {
    const char* dict;
    bool plain;
  } cases[] = {
      {"/Filter /Crypt /DecodeParms << /Type /CryptFilterDecodeParms /Name /Identity >>", true},
      {"/Filter [/Crypt] ", true},
      {"/Filter [/Crypt /AHx] /DecodeParms [<< /Name /Identity >> null]", true},
      {"/Filter /Crypt /DecodeParms << /Name /StdCF >>", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dict);
    // The data are stored unencrypted, so they read as "A" only if decryption is skipped;
    // otherwise RC4 turns them into another byte. With the hex filter behind Crypt, "41>" decodes
    // to 0x41, which is "A" again.
    const std::string data = std::string(c.dict).find("AHx") != std::string::npos ? "41>" : "A";
    Parsed p("<< /Length " + std::to_string(data.size()) + " " + c.dict + " >>\nstream\n" + data +
             "\nendstream\n");
    PdfObject obj;
    p.parser->parseObject(&obj, false, key, cipherRC4, 5, 7, 0, 0);
    ASSERT_TRUE(obj.isStream());
    EXPECT_EQ(c.plain, readStream(obj.getStream()) == "A");
    obj.free();
  }
}

TEST(PdfParser, ReadsNothingAfterInlineImageData) {
  Parsed p("BI /W 1 ID \x01\x02 EI 5");
  std::vector<std::string> seen;
  for (int i = 0; i < 5; ++i) {
    PdfObject obj = p.next();
    if (obj.isCmd("ID")) {
      // The data is read straight from the lexer's stream.
      Stream* data = p.parser->lexer()->currentStream();
      EXPECT_EQ(0x01, data->getChar());
      EXPECT_EQ(0x02, data->getChar());
    }
    seen.push_back(obj.isCmd()    ? obj.getCmd()
                   : obj.isName() ? obj.getName()
                   : obj.isInt()  ? "int"
                                  : "?");
    obj.free();
  }
  EXPECT_EQ((std::vector<std::string>{"BI", "W", "int", "ID", "EI"}), seen);
}

}  // namespace
