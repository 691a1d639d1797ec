#include <tessel/HostStreams.h>

#include <kel_test/FreshStreams.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

// A line on a stream nobody has written to leaves it narrow, so the host's own output still
// arrives; on a stream the host made wide it goes wide, as the host's own does.
TEST(HostStreams, ALineKeepsEachStreamAsTheHostUsesIt) {
  const kel_test::StreamsSeen fresh = kel_test::RunInFreshStreams([] {
    NSSystemUtils::WriteHostLine(stdout, "lib: caf\xC3\xA9 out");
    NSSystemUtils::WriteHostLine(stderr, "lib: err");
  });
  EXPECT_EQ(fresh.out, std::string("lib: caf\xC3\xA9 out\n") + kel_test::kHostOutLines);
  EXPECT_EQ(fresh.err, std::string("lib: err\n") + kel_test::kHostErrLines);

  const kel_test::StreamsSeen wide = kel_test::RunInFreshStreams([] {
    std::fwide(stdout, 1);
    std::fputws(L"host wide\n", stdout);
    NSSystemUtils::WriteHostLine(stdout, "lib: out");
    std::fputws(L"host wide again\n", stdout);
    std::fflush(stdout);
    std::fwide(stdout, 0);
  });
  EXPECT_EQ(wide.out.substr(0, 34), "host wide\nlib: out\nhost wide again");
}

// A NUL in a line ends no C string early: it is written as the four characters "\x00" and the
// rest of the line follows, on a narrow stream and on a wide one alike.
TEST(HostStreams, ANulInALineIsWrittenVisiblyAndTheRestFollows) {
  const struct {
    std::string line;
    std::string written;
  } rows[] = {
      {std::string("before\0after", 12), "before\\x00after"},
      {std::string("\0", 1), "\\x00"},
      {std::string("a\0\0b", 4), "a\\x00\\x00b"},
      {std::string("end\0", 4), "end\\x00"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.written);
    const kel_test::StreamsSeen narrow =
        kel_test::RunInFreshStreams([&] { NSSystemUtils::WriteHostLine(stderr, row.line); });
    EXPECT_EQ(narrow.err, row.written + "\n" + kel_test::kHostErrLines);
    const kel_test::StreamsSeen wide = kel_test::RunInFreshStreams([&] {
      std::fwide(stdout, 1);
      NSSystemUtils::WriteHostLine(stdout, row.line);
      std::fflush(stdout);
      std::fwide(stdout, 0);
    });
    EXPECT_EQ(wide.out.substr(0, row.written.size() + 1), row.written + "\n");
  }
}

}  // namespace
