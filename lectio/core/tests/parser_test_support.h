// Helpers shared by the parser, cross-reference and security tests: make PDF
// fixtures with qpdf, open them as the document does (one repair attempt,
// passwords), dump every object as JSON and let qpdf's own JSON judge it.
#ifndef LECTIO_CORE_TESTS_PARSER_TEST_SUPPORT_H
#define LECTIO_CORE_TESTS_PARSER_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <kel_test/RunCommand.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/FileStream.h"
#include "core/GString.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/PdfObject.h"
#include "core/SecurityHandler.h"
#include "core/Stream.h"
#include "core/XRefTable.h"

namespace parsertest {

namespace fs = std::filesystem;

inline fs::path scratch(const std::string& name) {
  const fs::path dir = fs::path(KEL_BINARY_DIR) / "lectio-parser-tests";
  fs::create_directories(dir);
  return dir / name;
}

// Runs a shell command; gives its standard output, *status its exit status.
inline std::string run(const std::string& command, int* status = nullptr) {
  kel_test::CommandResult result = kel_test::RunCommand(command);
  if (status) *status = result.exitCode;
  return result.output;
}

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The real PDF a Debian documentation package ships.
inline fs::path tasn1Manual() {
  return "/usr/share/doc/libtasn1-doc/libtasn1.pdf";
}

// An open file with its table, as the document opens it: the cross-reference
// sections first, the repair when they fail or give no catalog, then the
// security handler.
class OpenedPdf {
 public:
  explicit OpenedPdf(const fs::path& path) {
    file_ = fopen(path.c_str(), "rb");
    if (!file_) return;
    PdfObject noDict;
    noDict.initNull();
    base_ = std::make_unique<FileStream>(file_, 0, false, 0, &noDict);
    xref_ = std::make_unique<XRefTable>(base_.get(), false);
    if (!xref_->isOk() || !catalogFetches()) {
      repaired_ = true;
      xref_ = std::make_unique<XRefTable>(base_.get(), true);
    }
  }
  ~OpenedPdf() {
    xref_.reset();
    base_.reset();
    if (file_) fclose(file_);
  }

  XRefTable* xref() { return xref_.get(); }
  bool repaired() const { return repaired_; }
  bool ok() const { return xref_ && xref_->isOk(); }

  // Sets up decryption as the document does; false when the file stays locked.
  bool unlock(const char* owner, const char* user) {
    PdfObject encrypt;
    xref_->getTrailerDict()->getDict()->lookup("Encrypt", &encrypt);
    if (!encrypt.isDict()) {
      encrypt.free();
      return true;
    }
    std::unique_ptr<SecurityHandler> handler(SecurityHandler::create(xref_.get(), &encrypt));
    encrypt.free();
    if (!handler) return false;
    if (handler->isNotEncrypted()) return true;
    std::unique_ptr<GString> o(owner ? new GString(owner) : nullptr);
    std::unique_ptr<GString> u(user ? new GString(user) : nullptr);
    if (!handler->unlock(o.get(), u.get())) return false;
    xref_->setEncryption(handler->permissionBits(), handler->ownerPasswordMatched(),
                         handler->fileKeyBytes(), handler->fileKeySize(), handler->cipherVersion(),
                         handler->cipherKind());
    return true;
  }

 private:
  bool catalogFetches() {
    PdfObject catalog;
    xref_->fetch(xref_->getRootNumber(), xref_->getRootGeneration(), &catalog);
    const bool good = catalog.isDict();
    catalog.free();
    return good;
  }

  FILE* file_ = nullptr;
  std::unique_ptr<FileStream> base_;
  std::unique_ptr<XRefTable> xref_;
  bool repaired_ = false;
};

inline std::string hex(const char* bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[(bytes[i] >> 4) & 15];
    out += digits[bytes[i] & 15];
  }
  return out;
}

inline std::string readAll(Stream* stream) {
  std::string bytes;
  stream->reset();
  char buffer[4096];
  int n;
  while ((n = stream->readBlock(buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
  stream->close();
  return bytes;
}

// JSON of one object: null, booleans and numbers as themselves, {"s": hex},
// {"n": hex}, {"r": [num, gen]}, arrays, {"d": [[keyhex, value], ...]},
// {"stream": {"d": ..., "data": hex, "raw": hex}}, {"err": 1}.
inline void toJson(const PdfObject& obj, std::string* out) {
  char number[64];
  switch (obj.getType()) {
    case objNull:
      *out += "null";
      break;
    case objBool:
      *out += obj.getBool() ? "true" : "false";
      break;
    case objInt:
      *out += std::to_string(obj.getInt());
      break;
    case objReal:
      snprintf(number, sizeof number, "%.10g", obj.getReal());
      *out += number;
      break;
    case objString:
      *out += "{\"s\":\"" + hex(obj.getString()->cstr(), obj.getString()->length()) + "\"}";
      break;
    case objName:
      *out += "{\"n\":\"" + hex(obj.getName(), strlen(obj.getName())) + "\"}";
      break;
    case objRef:
      *out += "{\"r\":[" + std::to_string(obj.getRefNum()) + "," + std::to_string(obj.getRefGen()) +
              "]}";
      break;
    case objArray: {
      *out += "[";
      for (int i = 0; i < obj.getArray()->count(); ++i) {
        PdfObject element;
        obj.getArray()->getRaw(i, &element);
        if (i) *out += ",";
        toJson(element, out);
        element.free();
      }
      *out += "]";
      break;
    }
    case objDict: {
      PdfDict* dict = obj.getDict();
      *out += "{\"d\":[";
      for (int i = 0; i < dict->count(); ++i) {
        PdfObject value;
        dict->getValueRaw(i, &value);
        if (i) *out += ",";
        *out += "[\"" + hex(dict->getKey(i), strlen(dict->getKey(i))) + "\",";
        toJson(value, out);
        *out += "]";
        value.free();
      }
      *out += "]}";
      break;
    }
    case objStream: {
      Stream* stream = obj.getStream();
      PdfObject dict;
      dict.initDict(stream->getDict());
      *out += "{\"stream\":{\"d\":";
      toJson(dict, out);
      dict.free();
      const std::string data = readAll(stream);
      const std::string raw = readAll(stream->getUndecodedStream());
      *out += ",\"data\":\"" + hex(data.data(), data.size()) + "\",\"raw\":\"" +
              hex(raw.data(), raw.size()) + "\"}}";
      break;
    }
    default:
      *out += "{\"err\":1}";
      break;
  }
}

// Every object the table defines, fetched, as JSON keyed "num gen".
inline std::string dumpObjects(XRefTable* xref) {
  std::string out = "{\"root\":\"" + std::to_string(xref->getRootNumber()) + " " +
                    std::to_string(xref->getRootGeneration()) + " R\",\"objects\":{";
  bool first = true;
  for (int num = 0; num < xref->getEntryCount(); ++num) {
    const XRefEntry* entry = xref->getEntry(num);
    if (entry->kind == 0 || entry->offset < 0) continue;
    const int gen = entry->kind == 1 ? entry->generation : 0;
    PdfObject obj;
    xref->fetch(num, gen, &obj);
    if (!first) out += ",";
    first = false;
    out += "\"" + std::to_string(num) + " " + std::to_string(gen) + "\":";
    toJson(obj, &out);
    obj.free();
  }
  return out + "}}";
}

// qpdf's JSON of the file beside Lectio's dump, judged by the comparison script;
// gives the script's report, empty when all objects agree.
// judgedFile: the file qpdf reads when it is not pdf itself (an undamaged original).
inline std::string compareWithQpdf(const fs::path& pdf, OpenedPdf* opened,
                                   const std::string& password = "",
                                   const fs::path& judgedFile = {}) {
  // Beside the other scratch files, never beside the PDF (which may be read-only).
  const fs::path qpdfJson = scratch(pdf.filename().string() + ".qpdf.json");
  const fs::path mineJson = scratch(pdf.filename().string() + ".lectio.json");
  const std::string pw = password.empty() ? "" : " --password='" + password + "'";
  const fs::path judged = judgedFile.empty() ? pdf : judgedFile;
  run("qpdf --json --json-stream-data=inline --decode-level=specialized" + pw + " '" +
      judged.string() + "' > '" + qpdfJson.string() + "' 2>/dev/null");
  writeFile(mineJson, dumpObjects(opened->xref()));
  int status = 0;
  const std::string report =
      run("/usr/bin/python3 '" KEL_SOURCE_DIR "/lectio/core/tests/qpdf_json_compare.py' '" +
              qpdfJson.string() + "' '" + mineJson.string() + "' 2>&1",
          &status);
  return status == 0 ? std::string() : report;
}

}  // namespace parsertest

#endif  // LECTIO_CORE_TESTS_PARSER_TEST_SUPPORT_H
