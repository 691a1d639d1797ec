// The page's signature list: whatever records the verifier hands out, the text is JSON
// (judged by Python's json module) and its count is the number of signatures it lists.
#include "signatures/SignatureTexts_p.h"

#include <sealkit/OOXMLVerifier.h>

#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>
#include <kel_test/TempFolder.h>

#include <tessel/StringExt.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// "count N, listed M" as Python reads the text, or its complaint.
std::string ReadByPython(const kel_test::TempFolder& folder, const std::wstring& json) {
  const std::filesystem::path file = folder / "signatures.json";
  std::ofstream(file, std::ios::binary) << NSStringExt::WideToUtf8(json);
  return kel_test::RunCommand("/usr/bin/python3 -c \"import json, sys; d = json.load(open("
                              "sys.argv[1])); print('count %d, listed %d' % (d['count'], "
                              "len(d['data'])))\" '" + file.string() + "' 2>&1")
      .output;
}

TEST(SignatureTexts, NullRecordsAreLeftOutOfTheListAndTheCount) {
  kel_test::TempFolder folder("kel-signature-texts");
  CSealkit first, second;
  const struct {
    std::vector<CSealkit*> records;
    const char* read;  // nullptr: no text at all
  } cases[] = {{{nullptr, &first}, "count 1, listed 1\n"},
               {{&first, nullptr, &second}, "count 2, listed 2\n"},
               {{&first, &second}, "count 2, listed 2\n"},
               {{nullptr}, nullptr},
               {{}, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records.size());
    const std::wstring json = SignatureListJson(c.records);
    if (!c.read) {
      EXPECT_TRUE(json.empty()) << NSStringExt::WideToUtf8(json);
      continue;
    }
    EXPECT_EQ(ReadByPython(folder, json), c.read) << NSStringExt::WideToUtf8(json);
    EXPECT_EQ(json.rfind(L"{\"count\":", 0), 0u);
  }
}

}  // namespace
