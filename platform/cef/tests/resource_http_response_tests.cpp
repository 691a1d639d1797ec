/*
 * Runs literal HTTP answers through HttpResponseParser and compares its progress, error, status
 * and body with the expected values. Parse is the shared driver: it feeds a text, reports the end
 * of the connection if the parser still wants more, and packs the result in an Outcome. The two
 * table tests run each case both in one piece and byte by byte, so a result that depends on where
 * the input was split shows up as a mismatch. The last two tests drive a parser directly, because
 * they look at its progress between feeds or at its headers.
 */
#include "resource_http_response_p.h"

#include "resource_source_p.h"

#include <gtest/gtest.h>

namespace cefimpl {
namespace {

using Progress = HttpResponseParser::Progress;

// Holds copies of what the parser reported, since the parser itself is local to Parse and gone
// when the caller compares.
struct Outcome {
  Progress progress;
  int error;
  int status;
  std::string body;
};

// Feeds the whole text, or byte by byte, then ends the connection if still open.
Outcome Parse(const std::string& text, bool byteByByte, size_t maxHeader = 1024,
              size_t maxBody = 4096) {
  HttpResponseParser parser(maxHeader, maxBody);
  Progress progress = Progress::kMore;
  if (byteByByte) {
    // Stops at the first progress other than kMore, so the "+ignored" after a complete body is not
    // fed in this mode, while the single Feed below receives it too. An empty text makes no Feed
    // call here and goes straight to FinishAtEof.
    for (size_t i = 0; i < text.size() && progress == Progress::kMore; ++i)
      progress = parser.Feed(&text[i], 1);
  } else {
    progress = parser.Feed(text.data(), text.size());
  }
  // The end of the connection decides differently by framing: it completes the "until close" body,
  // which has no length, but makes "short body" fail with 3 of its 10 announced bytes.
  if (progress == Progress::kMore) progress = parser.FinishAtEof();
  // Braces evaluate their members from left to right, so error and status are read before TakeBody
  // is called.
  return Outcome{progress, parser.error(), parser.status(), parser.TakeBody()};
}

// Chunk sizes are hexadecimal: "A" announces the 10 bytes of " world!!!!", which with "hello"
// gives a body of 15. The chunk extension and the trailer must leave no trace in the body.
TEST(HttpResponseParser, ReadsWellFramedAnswers) {
  struct Case {
    const char* name;
    std::string text;
    int status;
    std::string body;
  } cases[] = {
      {"content length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello+ignored", 200, "hello"},
      {"no reason", "HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n", 200, ""},
      {"empty reason", "HTTP/1.0 404 \r\nContent-Length: 1\r\n\r\nx", 404, "x"},
      {"chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n5;a=b\r\nhello\r\n"
       "A\r\n world!!!!\r\n0\r\nX-Trailer: 1\r\n\r\n",
       200, "hello world!!!!"},
      {"chunked beats length",
       "HTTP/1.1 200 OK\r\nContent-Length: 99\r\n"
       "Transfer-Encoding: chunked\r\n\r\n1\r\nz\r\n0\r\n\r\n",
       200, "z"},
      {"until close", "HTTP/1.0 200 OK\r\nServer: t\r\n\r\nall of it", 200, "all of it"},
      {"interim first",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", 201,
       "ok"},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", 204, ""},
      {"repeated equal lengths",
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\ncontent-length: 2\r\n\r\nab", 200, "ab"},
  };
  for (const Case& c : cases) {
    for (bool byteByByte : {false, true}) {
      // The expectations below are shared by all cases, so the trace is what tells which case and
      // which mode failed.
      SCOPED_TRACE(std::string(c.name) + (byteByByte ? ", byte by byte" : ", at once"));
      Outcome o = Parse(c.text, byteByByte);
      EXPECT_EQ(Progress::kDone, o.progress);
      EXPECT_EQ(0, o.error);
      EXPECT_EQ(c.status, o.status);
      EXPECT_EQ(c.body, o.body);
    }
  }
}

// The oversized cases count on Parse's default limits, 1024 header bytes and 4096 body bytes.
// "chunks over cap" announces hexadecimal 800 and 801, that is 2048 + 2049 = 4097, so the sum must
// be checked and not just each chunk.
TEST(HttpResponseParser, RefusesMalformedOrOversizedAnswers) {
  struct Case {
    const char* name;
    // A std::string, because one text contains a zero byte; it is built with its length of 20, as
    // a plain literal would end at that byte.
    std::string text;
    int error;
  } cases[] = {
      {"nothing at all", "", kNetEmptyResponse},
      {"garbage", "garbage\r\n\r\n", kNetFailed},
      {"http/2", "HTTP/2 200 OK\r\n\r\n", kNetFailed},
      {"lower case", "http/1.1 200 OK\r\n\r\n", kNetFailed},
      {"two digits", "HTTP/1.1 20 OK\r\n\r\n", kNetFailed},
      {"glued reason", "HTTP/1.1 200OK\r\n\r\n", kNetFailed},
      {"status 600", "HTTP/1.1 600 X\r\n\r\n", kNetFailed},
      {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 0\n\n", kNetFailed},
      {"control in reason", std::string("HTTP/1.1 200 O\0K\r\n\r\n", 20), kNetFailed},
      {"header without colon", "HTTP/1.1 200 OK\r\nBroken\r\n\r\n", kNetFailed},
      {"blank before colon", "HTTP/1.1 200 OK\r\nContent-Length : 1\r\n\r\nx", kNetFailed},
      {"folded header", "HTTP/1.1 200 OK\r\nX: a\r\n b\r\n\r\n", kNetFailed},
      {"other coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nxx", kNetFailed},
      {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", kNetFailed},
      {"conflicting lengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
       kNetFailed},
      {"list length", "HTTP/1.1 200 OK\r\nContent-Length: 1, 1\r\n\r\nx", kNetFailed},
      {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", kNetFailed},
      {"cut in headers", "HTTP/1.1 200 OK\r\nContent-", kNetFailed},
      {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", kNetFailed},
      {"chunk without end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n",
       kNetFailed},
      {"huge chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffff\r\n",
       kNetFailed},
      {"chunks never end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n",
       kNetFailed},
      {"length over cap", "HTTP/1.1 200 OK\r\nContent-Length: 4097\r\n\r\n", kNetFailed},
      {"body over cap", "HTTP/1.1 200 OK\r\n\r\n" + std::string(4097, 'b'), kNetFailed},
      {"chunks over cap",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n800\r\n" + std::string(2048, 'c') +
           "\r\n801\r\n",
       kNetFailed},
      {"headers over cap", "HTTP/1.1 200 OK\r\nX: " + std::string(2000, 'h') + "\r\n\r\n",
       kNetFailed},
      {"endless interim",
       [] {
         std::string s;
         // Each interim answer has 25 bytes, far below the header limit, but a hundred make 2500,
         // and no final answer follows.
         for (int i = 0; i < 100; ++i) s += "HTTP/1.1 100 Continue\r\n\r\n";
         return s;
       }(),
       kNetFailed},
      {"switching protocols", "HTTP/1.1 101 Switching Protocols\r\n\r\n", kNetFailed},
  };
  for (const Case& c : cases) {
    for (bool byteByByte : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (byteByByte ? ", byte by byte" : ", at once"));
      Outcome o = Parse(c.text, byteByByte);
      EXPECT_EQ(Progress::kFailed, o.progress);
      EXPECT_EQ(c.error, o.error);
      // Bytes accepted before the failure, such as the "abc" of "short body", must not be handed
      // out as a body.
      EXPECT_TRUE(o.body.empty());
    }
  }
}

// The start has 20 bytes and each further piece 512, so the second piece brings the total to 1044,
// past the limit of 1024. The line never gets its end: a parser that measured complete lines alone
// would stay at kMore and go on buffering.
TEST(HttpResponseParser, RefusesAnEndlessHeaderLineBeforeItEnds) {
  HttpResponseParser parser(1024, 4096);
  std::string start = "HTTP/1.1 200 OK\r\nX: ";
  ASSERT_EQ(Progress::kMore, parser.Feed(start.data(), start.size()));
  std::string more(512, 'x');
  Progress progress = Progress::kMore;
  for (int i = 0; i < 4 && progress == Progress::kMore; ++i)
    progress = parser.Feed(more.data(), more.size());
  EXPECT_EQ(Progress::kFailed, progress);
}

// The name is found in lower case, the value loses the blanks around it, and an absent header
// reads as empty. Feed itself reports kDone, since a length of 0 leaves nothing to wait for.
TEST(HttpResponseParser, KeepsHeadersByLowerCaseName) {
  HttpResponseParser parser(1024, 4096);
  std::string text = "HTTP/1.1 302 Found\r\nLOCATION:  /next \r\nContent-Length: 0\r\n\r\n";
  ASSERT_EQ(Progress::kDone, parser.Feed(text.data(), text.size()));
  EXPECT_EQ("/next", parser.Header("location"));
  EXPECT_EQ("", parser.Header("content-type"));
}

}  // namespace
}  // namespace cefimpl
