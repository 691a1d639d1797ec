/*
 * Builds the XML text in two passes run by the constructor, so text() is complete once the object
 * exists. The first pass notes which object numbers fetch as dictionaries or streams. The second
 * fetches each of them again and writes it, going down through entries, values and arrays by
 * mutual recursion. The output text, the set of objects already written and the count of values
 * left are shared across the dump, so the size and value limits apply to the whole and not to one
 * object.
 */
#include "reader/ObjectDumper.h"

#include <algorithm>

#include "content/ScopedObject.h"
#include "core/GString.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/Stream.h"
#include "core/XRefTable.h"
#include "reader/DumpText.h"
#include "reader/WideText.h"
#include "xml/PdfObjectXml.h"

namespace {

// Data of unfiltered and Flate streams can be shown as text.
bool showsAsText(PdfDict* dict) {
  // An array is not a name, so even a Filter of [/FlateDecode] gives false and the stream is shown
  // as BinaryData.
  ScopedObject filter;
  dict->lookup("Filter", filter.out());
  return filter->isNull() || filter->isName("FlateDecode");
}

}  // namespace

ObjectDumper::ObjectDumper(XRefTable* xref, bool streamText)
    : xref_(xref), streamText_(streamText) {
  // This must finish first: writeEntry consults known_ to choose between a reference and a value,
  // and an object may refer to one with a higher number.
  CollectObjects();
  WriteObjects();
}

bool ObjectDumper::inUse(int num) const {
  const XRefEntry* entry = xref_->getEntry(num);
  return entry && (entry->kind == 1 || entry->kind == 2);
}

void ObjectDumper::CollectObjects() {
  for (int num = 0; num < xref_->getEntryCount(); ++num) {
    if (!inUse(num)) continue;
    ScopedObject object;
    xref_->fetch(num, 0, object.out());
    if (object->isDict() || object->isStream()) known_.insert(num);
  }
}

void ObjectDumper::WriteObjects() {
  for (int num : known_) {
    if (full()) {
      appendAscii(out_, "<Truncated/>");
      return;
    }
    ScopedObject object;
    xref_->fetch(num, 0, object.out());
    // The object is a fresh fetch, and the else branch below takes whatever is not a dictionary
    // for a stream.
    if (!object->isDict() && !object->isStream()) continue;
    appendAscii(out_, "<Obj num=\"");
    appendInteger(out_, num);
    appendAscii(out_, "\" gen=\"0\"");
    // The entry is not null here, as known_ holds only numbers that inUse accepted.
    if (xref_->getEntry(num)->kind == 2) appendAscii(out_, " compressed=\"true\"");
    out_ += L'>';
    if (object->isDict()) {
      writeEntries(object->getDict(), 1);
    } else {
      writeEntries(object->getStream()->getDict(), 1);
      writeStreamText(*object.get());
    }
    appendAscii(out_, "</Obj>");
  }
}

void ObjectDumper::writeEntries(PdfDict* dict, int depth) {
  if (!dict) return;
  std::wstring name;
  // Reaching the limit ends the loop between entries; the closing tags are still appended, so the
  // text may run somewhat past the limit but stays nested properly.
  for (int i = 0; i < dict->count() && !full(); ++i) {
    if (!DumpKeyName(dict->getKey(i), name)) continue;
    out_ += L'<' + name + L'>';
    ScopedObject raw;
    dict->getValueRaw(i, raw.out());
    writeEntry(*raw.get(), depth);
    out_ += L"</" + name + L'>';
  }
}

// A reference to a dictionary object, and one to any other object already written, is
// written as the reference; anything else is resolved and written as its value.
void ObjectDumper::writeEntry(const PdfObject& raw, int depth) {
  if (!raw.isRef()) return writeValue(raw, depth);
  const int num = raw.getRefNum();
  const bool dictObject = known_.count(num) > 0;
  // The number is recorded before its value is written, which ends cycles: if array object 5
  // contains 5 0 R, the inner reference finds 5 in written_ and is written as a reference.
  if (!dictObject && !written_.insert(num).second) return writeValue(raw, depth);
  ScopedObject target;
  xref_->fetch(num, raw.getRefGen(), target.out());
  // A stream is in known_ too but fails isDict, so each reference to it goes on to writeValue and
  // becomes an empty stream element.
  if (dictObject && target->isDict()) {
    appendInteger(out_, num);
    appendAscii(out_, " 0 R");
    return;
  }
  writeValue(*target.get(), depth);
}

void ObjectDumper::writeValue(const PdfObject& value, int depth) {
  if (full()) return;
  // An object's own entries start at depth 1 and each array or inline dictionary adds one, so
  // depth 64 is still written and 65 gives "error". The value count is not reset between objects.
  if (depth > kMaxDumpDepth || valuesLeft_ <= 0) return appendAscii(out_, "error");
  --valuesLeft_;
  switch (value.getType()) {
    case objBool: return appendAscii(out_, value.getBool() ? "true" : "false");
    case objInt: return appendInteger(out_, value.getInt());
    case objReal: return appendFixed(out_, value.getReal());
    case objString: return AppendDumpString(out_, *value.getString());
    case objName:
      out_ += L'/';
      return AppendDumpName(out_, value.getName());
    case objNull: return appendAscii(out_, "null");
    case objArray: return writeArray(value, depth);
    case objDict: return writeEntries(value.getDict(), depth + 1);
    case objStream: return appendAscii(out_, "<stream/>");
    case objRef:
      appendInteger(out_, value.getRefNum());
      out_ += L' ';
      appendInteger(out_, value.getRefGen());
      return appendAscii(out_, " R");
    case objCmd: return AppendDumpName(out_, value.getCmd());
    case objError: return appendAscii(out_, "error");
    case objEOF: return appendAscii(out_, "EOF");
    default: return appendAscii(out_, "none");
  }
}

void ObjectDumper::writeArray(const PdfObject& array, int depth) {
  out_ += L'[';
  PdfArray* items = array.getArray();
  for (int i = 0; i < items->count() && !full(); ++i) {
    if (i > 0) out_ += L' ';
    ScopedObject raw;
    items->getRaw(i, raw.out());
    writeEntry(*raw.get(), depth + 1);
  }
  out_ += L']';
}

void ObjectDumper::writeStreamText(PdfObject& stream) {
  appendAscii(out_, "<Stream>");
  if (streamText_) {
    Stream* data = stream.getStream();
    if (!showsAsText(data->getDict())) {
      appendAscii(out_, "BinaryData");
    } else {
      data->reset();
      char buffer[4096];
      long left = kMaxStreamTextBytes;
      int n;
      // At most 1,048,576 bytes are read, which is 256 full blocks of 4096; the min keeps the last
      // read from passing the limit.
      while (left > 0 && !full() &&
             (n = data->readBlock(buffer, int(std::min<long>(left, sizeof buffer)))) > 0) {
        appendStreamText(buffer, n);
        left -= n;
      }
      data->close();
    }
  }
  appendAscii(out_, "</Stream>");
}

// Stream data: each byte one character; what XML cannot carry is dropped.
void ObjectDumper::appendStreamText(const char* bytes, int length) {
  // The size is tested for each byte because escaping can turn one byte into several characters.
  for (int i = 0; i < length && !full(); ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (XmlCanCarry(b)) AppendXmlEscaped(out_, static_cast<wchar_t>(b));
  }
}
