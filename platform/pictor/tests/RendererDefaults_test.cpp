/*
 * Drives a recording renderer through a glyph command and its reference counting, comparing the
 * logged calls and returned counts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingRenderer.h"

TEST(RendererDefaults, OneGlyphForSeveralValuesDrawsTheFirstOrASpace) {
  CRecordingRenderer renderer;
  uint32_t unicodes[] = {0x66, 0x69};
  // 0x66 is logged as 102; the second value, 0x69, leaves no trace.
  renderer.CommandDrawTextCHAR2(unicodes, 2, 7, 1, 2, 3, 4);
  renderer.CommandDrawTextCHAR2(nullptr, 0, 9, 5, 6, 3, 4);
  const std::vector<std::string> expected = {"glyph 102 7 1 2", "glyph 32 9 5 6"};
  EXPECT_EQ(renderer.m_arrCalls, expected);
}

TEST(RendererDefaults, CountingStartsAtOneAndTheLastReleaseDestroys) {
  auto* renderer = new CRecordingRenderer();
  EXPECT_EQ(renderer->AddRef(), 2);
  EXPECT_EQ(renderer->Release(), 1);
  EXPECT_EQ(renderer->Release(), 0);
}
