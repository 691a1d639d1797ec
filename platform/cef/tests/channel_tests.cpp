/*
 * Sends process messages through the cefimpl encoders and decoders and checks what comes back,
 * once as a plain message and once with a frame id in front. Each test first proves that the
 * intact bytes decode, then feeds in every shorter prefix, which must give no message.
 */
#include "channel_p.h"

#include <gtest/gtest.h>

namespace {

TEST(Channel, MessagesRoundTripAndDamagedCopiesAreRefused) {
  CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("on_check_auth");
  CefRefPtr<CefListValue> args = m->GetArgumentList();
  args->SetInt(0, 1);
  args->SetString(1, L"https://a.example/\x00e9");
  args->SetBool(2, true);
  args->SetDouble(3, -0.5);
  args->SetNull(4);
  std::string data = cefimpl::EncodeMessage(*m);
  CefRefPtr<CefProcessMessage> back = cefimpl::DecodeMessage(data);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetName(), CefString("on_check_auth"));
  EXPECT_EQ(back->GetArgumentList()->GetString(1), CefString(L"https://a.example/\x00e9"));
  EXPECT_EQ(back->GetArgumentList()->GetType(4), VTYPE_NULL);
  EXPECT_EQ(back->GetArgumentList()->GetSize(), 5u);
  // Starts at the empty string and stops one byte short of the whole, so the intact data is not
  // among the refused inputs.
  for (size_t cut = 0; cut < data.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(cefimpl::DecodeMessage(data.substr(0, cut)));
  }
  std::string huge = data;
  huge[huge.size() - 1 - 0] = '\x7f';  // a string length or type byte goes bad
  cefimpl::DecodeMessage(huge);        // must not read out of bounds
  // Decoding must use up all the bytes: one left over refuses an otherwise good message.
  EXPECT_FALSE(cefimpl::DecodeMessage(data + "x"));
}

TEST(Channel, FrameMessagesKeepTheirFrameIdAndRefuseShortData) {
  CefRefPtr<CefProcessMessage> m = CefProcessMessage::Create("from_frame");
  m->GetArgumentList()->SetString(0, "x");
  // Both 32-bit halves are non-zero, giving 30064771075; an id cut to its low half would come back
  // as 3.
  const int64_t id = (int64_t{7} << 32) | 3;
  std::string data = cefimpl::EncodeFrameMessage(id, *m);
  int64_t back = 0;
  CefRefPtr<CefProcessMessage> decoded = cefimpl::DecodeFrameMessage(data, &back);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(back, id);
  EXPECT_EQ(decoded->GetName(), CefString("from_frame"));
  for (size_t cut = 0; cut < data.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(cefimpl::DecodeFrameMessage(data.substr(0, cut), &back));
  }
}

}  // namespace
