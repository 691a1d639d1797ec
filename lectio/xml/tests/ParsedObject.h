// One PDF object parsed from text by Lectio's parser, for the PdfObjectXml tests.
#pragma once

#include <memory>
#include <string>

#include "core/Lexer.h"
#include "core/MemStream.h"
#include "core/Parser.h"
#include "core/PdfObject.h"

// Parses the text once, in the constructor, and keeps the resulting object until the destructor
// frees it, so callers of Get() have nothing to release.
class ParsedObject {
 public:
  explicit ParsedObject(std::string text) : m_text(std::move(text)) {
    PdfObject noDict;
    noDict.initNull();
    // The stream gets a pointer into m_text, as the parameter has already been moved from.
    PdfParser parser(nullptr,
                     new PdfLexer(nullptr, new MemStream(m_text.data(), 0,
                                                         static_cast<unsigned>(m_text.size()),
                                                         &noDict)),
                     true);
    parser.parseObject(&m_object);
  }
  ~ParsedObject() { m_object.free(); }
  ParsedObject(const ParsedObject&) = delete;
  ParsedObject& operator=(const ParsedObject&) = delete;
  // The reference is valid only while this ParsedObject lives; one kept from a temporary dangles.
  const PdfObject& Get() const { return m_object; }

 private:
  std::string m_text;
  PdfObject m_object;
};
