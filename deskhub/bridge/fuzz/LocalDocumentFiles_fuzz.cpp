// Change texts come from pages and the counter file from disk: any bytes must give
// items of exactly two double quotes each, a cut that keeps exactly the items asked
// for, and a counter that reads any text.
#include "bridge/LocalDocumentFiles.h"

#include <kel_test/PlainTempFolder.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// One scratch folder for the whole run, removed at its end.
const std::filesystem::path& Scratch() {
  static const kel_test::PlainTempFolder folder("kel-fuzz");
  return folder.Path();
}

long QuotesIn(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return std::count(bytes.begin(), bytes.end(), '"');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || Scratch().empty()) return 0;
  const int64_t keep = data[0] % 8;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string> texts;
  size_t from = 0;
  for (size_t at; (at = rest.find('\xff', from)) != std::string::npos; from = at + 1)
    texts.push_back(rest.substr(from, at - from));
  texts.push_back(rest.substr(from));

  const std::filesystem::path file = Scratch() / "changes0.json";
  std::filesystem::remove(file);
  const std::wstring path = file.wstring();
  if (!kel_client_renderer::AppendChanges(path, texts)) __builtin_trap();
  const long items = static_cast<long>(texts.size());
  if (QuotesIn(file) != 2 * items) __builtin_trap();
  kel_client_renderer::CutChangesAfter(path, keep);
  if (QuotesIn(file) != 2 * std::min<long>(items, keep)) __builtin_trap();

  std::ofstream(Scratch() / "user_name.log", std::ios::binary) << rest;
  kel_client_renderer::AdvanceUserNumber(Scratch().wstring());
  return 0;
}
