/*
 * Makes, duplicates, releases and prints tagged values. The tag decides which payload member
 * counts, so copy, free and print each switch on it: strings, names and commands are duplicated
 * and deleted, arrays and dictionaries gain or lose a reference, and streams make a second stream.
 * Since the class has no destructor, a value obtained from copy or fetch must be matched by one
 * free, as print does for the elements it takes out of a container.
 */
#include "core/PdfObject.h"

#include <tessel/LocaleFreeText.h>

#include "core/GString.h"
#include "core/Memory.h"
#include "core/PdfArray.h"
#include "core/PdfDict.h"
#include "core/Stream.h"
#include "core/XRefTable.h"

namespace {

// Indexed by tag, so the order must follow PdfObjectType: objRef is 9 and finds "ref".
const char* const typeNames[] = {"boolean", "integer", "real",       "string", "name",
                                 "null",    "array",   "dictionary", "stream", "ref",
                                 "cmd",     "error",   "eof",        "none"};

}  // namespace

// The container is made before the tag is set: when its allocation fails, the object is
// not left tagged over a pointer it never got.
PdfObject* PdfObject::initArray(XRefTable* xref) {
  PdfArray* array = new PdfArray(xref);
  tag_ = objArray;
  payload_.array = array;
  return this;
}

PdfObject* PdfObject::initDict(XRefTable* xref) {
  PdfDict* dict = new PdfDict(xref);
  // A new dictionary already counts 1 reference, which becomes this object's; an incRef here would
  // keep it alive for good.
  tag_ = objDict;
  payload_.dict = dict;
  return this;
}

PdfObject* PdfObject::initDict(PdfDict* dict) {
  tag_ = objDict;
  payload_.dict = dict;
  dict->incRef();
  return this;
}

PdfObject* PdfObject::initStream(Stream* stream) {
  tag_ = objStream;
  payload_.stream = stream;
  return this;
}

// The new payload is made before out takes anything of this object: an allocation that
// throws (memory ran out) leaves out as it was, never sharing this object's payload.
PdfObject* PdfObject::copy(PdfObject* out) const {
  switch (tag_) {
    case objString: {
      GString* string = payload_.string->copy();
      *out = *this;
      out->payload_.string = string;
      break;
    }
    case objName:
    case objCmd: {
      char* bytes = copyCString(payload_.bytes);
      *out = *this;
      out->payload_.bytes = bytes;
      // A refused copy must not leave a name without bytes behind.
      if (!bytes) out->initError();
      break;
    }
    case objArray:
      // Both objects end up with the same pointer, so the count must rise, or the first free could
      // delete an array still in use.
      payload_.array->incRef();
      *out = *this;
      break;
    case objDict:
      payload_.dict->incRef();
      *out = *this;
      break;
    case objStream: {
      Stream* stream = payload_.stream->copy();
      *out = *this;
      out->payload_.stream = stream;
      // initError also clears the payload, so a later free of out releases nothing.
      if (!stream) out->initError();
      break;
    }
    default:
      *out = *this;
      break;
  }
  return out;
}

PdfObject* PdfObject::fetch(XRefTable* xref, PdfObject* out, int recursion) const {
  // Without a table a reference is copied as it stands, so the result may still be a ref.
  if (tag_ == objRef && xref)
    return xref->fetch(payload_.ref.num, payload_.ref.gen, out, recursion);
  return copy(out);
}

void PdfObject::free() {
  switch (tag_) {
    case objString:
      delete payload_.string;
      break;
    case objName:
    case objCmd:
      memFree(payload_.bytes);
      break;
    case objArray:
      // Deleting the array frees its elements in turn, so this can recurse through nested
      // containers.
      if (payload_.array->decRef() == 0) delete payload_.array;
      break;
    case objDict:
      if (payload_.dict->decRef() == 0) delete payload_.dict;
      break;
    case objStream:
      delete payload_.stream;
      break;
    default:
      break;
  }
  // A second free of this object then falls to the default case. Bit copies made earlier still
  // hold the old pointer and must not be freed as well.
  initTag(objNone);
}

bool PdfObject::isDict(const char* type) const {
  return isDict() && payload_.dict->is(type);
}

const char* PdfObject::getTypeName() const {
  const int i = static_cast<int>(tag_);
  return i >= 0 && i <= objNone ? typeNames[i] : "unknown";
}

void PdfObject::print(FILE* file) const {
  switch (tag_) {
    case objBool:
      std::fputs(payload_.boolean ? "true" : "false", file);
      break;
    case objInt:
      std::fprintf(file, "%d", payload_.integer);
      break;
    case objReal:
      std::fputs(NSLocaleFree::FormatGeneral(payload_.real).c_str(), file);
      break;
    case objString:
      std::fputc('(', file);
      std::fwrite(payload_.string->cstr(), 1, static_cast<size_t>(payload_.string->length()), file);
      std::fputc(')', file);
      break;
    case objName:
      std::fprintf(file, "/%s", payload_.bytes);
      break;
    case objNull:
      std::fputs("null", file);
      break;
    case objArray: {
      std::fputc('[', file);
      for (int i = 0; i < payload_.array->count(); ++i) {
        if (i > 0) std::fputc(' ', file);
        PdfObject element;
        // Taking elements as stored prints a reference as "12 0 R" rather than following it, so
        // objects that refer back to each other do not make this loop.
        payload_.array->getRaw(i, &element)->print(file);
        element.free();
      }
      std::fputc(']', file);
      break;
    }
    case objDict: {
      std::fputs("<<", file);
      for (int i = 0; i < payload_.dict->count(); ++i) {
        std::fprintf(file, " /%s ", payload_.dict->getKey(i));
        PdfObject value;
        payload_.dict->getValueRaw(i, &value)->print(file);
        value.free();
      }
      std::fputs(" >>", file);
      break;
    }
    case objStream:
      std::fputs("<stream>", file);
      break;
    case objRef:
      std::fprintf(file, "%d %d R", payload_.ref.num, payload_.ref.gen);
      break;
    case objCmd:
      std::fputs(payload_.bytes, file);
      break;
    case objError:
      std::fputs("<error>", file);
      break;
    case objEOF:
      std::fputs("<EOF>", file);
      break;
    case objNone:
      std::fputs("<none>", file);
      break;
  }
}
