// Helpers of the content tests: PDF objects from text (streams carry raw bytes
// given beside their dictionary) and the reports an operation makes.
#ifndef LECTIO_CONTENT_TESTS_CONTENT_TEST_SUPPORT_H
#define LECTIO_CONTENT_TESTS_CONTENT_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

#include "core/Lexer.h"
#include "core/Memory.h"
#include "core/MemStream.h"
#include "core/Parser.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/PdfObject.h"
#include "content/ScopedObject.h"

namespace contenttest {

// Owns the text and bytes that parsed objects and their streams point into.
class Objects {
 public:
  // One object from PDF syntax (no streams).
  PdfObject* parse(const std::string& text) {
    texts_.push_back(text);
    const std::string& kept = texts_.back();
    PdfObject noDict;
    noDict.initNull();
    PdfParser parser(nullptr,
                     new PdfLexer(nullptr, new MemStream(kept.data(), 0,
                                                         static_cast<unsigned>(kept.size()),
                                                         &noDict)),
                     false);
    values_.emplace_back(std::make_unique<ScopedObject>());
    parser.parseObject(values_.back()->out());
    return values_.back()->get();
  }

  // A stream object with the dictionary given as text and the bytes as data.
  PdfObject* stream(const std::string& dictText, const std::string& bytes) {
    return streamOver(parse(dictText), bytes);
  }

  // A stream object over a dictionary object (copied) with the bytes as data.
  PdfObject* streamOver(PdfObject* dictObject, const std::string& bytes) {
    PdfObject dict;
    dictObject->copy(&dict);
    texts_.push_back(bytes);
    const std::string& kept = texts_.back();
    values_.emplace_back(std::make_unique<ScopedObject>());
    values_.back()->out()->initStream(
        new MemStream(kept.data(), 0, static_cast<unsigned>(kept.size()), &dict));
    return values_.back()->get();
  }

  // A dictionary from text with one more entry: key and the given object, copied.
  PdfObject* dictWith(const std::string& dictText, const char* key, PdfObject* value) {
    return addTo(parse(dictText), key, value);
  }

  // The dictionary with one more entry: key and the given object, copied.
  static PdfObject* addTo(PdfObject* dict, const char* key, PdfObject* value) {
    PdfObject element;
    value->copy(&element);
    dict->getDict()->add(copyCString(key), &element);
    return dict;
  }

  // An array from text with one more element appended: the given object (a
  // stream made by stream(), say), copied.
  PdfObject* arrayWith(const std::string& arrayText, PdfObject* last) {
    PdfObject* arr = parse(arrayText);
    PdfObject element;
    last->copy(&element);
    arr->getArray()->add(&element);
    return arr;
  }

 private:
  std::deque<std::string> texts_;
  std::deque<std::unique_ptr<ScopedObject>> values_;
};

// Runs f and gives what it reported on standard error.
template <typename F>
std::string reportsOf(F f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

}  // namespace contenttest

#endif  // LECTIO_CONTENT_TESTS_CONTENT_TEST_SUPPORT_H
