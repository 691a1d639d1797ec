#include <tessel/HostStreams.h>

#include <kel_test/FreshStreams.h>

#include <gtest/gtest.h>

#include <cwchar>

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

}  // namespace
