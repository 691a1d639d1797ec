// The value type of the PDF reader: a two-word tagged value, filled in place by
// the operation that produces it and released once with free().
//
// Ownership: strings, names and commands belong to exactly one object; a stream
// belongs to one object (copy() makes a second stream); arrays and dictionaries
// are shared by reference count. A PdfObject has no destructor: moving one is a
// bit copy, and whoever holds it last calls free(). Thread: one thread at a time
// for a whole object graph. Failure: nothing here reports or throws.
#ifndef LECTIO_CORE_PDFOBJECT_H
#define LECTIO_CORE_PDFOBJECT_H

#include <cstdio>
#include <cstring>

class GString;
class PdfArray;
class PdfDict;
class Stream;
class XRefTable;

enum PdfObjectType {
  objBool = 0,
  objInt = 1,
  objReal = 2,
  objString = 3,
  objName = 4,
  objNull = 5,
  objArray = 6,
  objDict = 7,
  objStream = 8,
  objRef = 9,
  objCmd = 10,
  objError = 11,
  objEOF = 12,
  objNone = 13,
};

struct PdfRef {
  int num;
  int gen;
};

class PdfObject {
 public:
  PdfObject() : tag_(objNone) { payload_.ref = {0, 0}; }

  // Initialisers for an object that holds nothing; those taking a pointer take
  // ownership of it (name and command bytes come from memAlloc).
  PdfObject* initBool(bool value) {
    tag_ = objBool;
    payload_.boolean = value ? 1 : 0;
    return this;
  }
  PdfObject* initInt(int value) {
    tag_ = objInt;
    payload_.integer = value;
    return this;
  }
  PdfObject* initReal(double value) {
    tag_ = objReal;
    payload_.real = value;
    bigInt_ = false;
    return this;
  }
  // An integer past 32 bits: a real of its value (exact to 2^53) that remembers it was
  // written as an integer, so that it can be written as one again.
  PdfObject* initBigInt(double value) {
    initReal(value);
    bigInt_ = true;
    return this;
  }
  PdfObject* initString(GString* value) {
    tag_ = objString;
    payload_.string = value;
    return this;
  }
  PdfObject* initName(char* bytes) {
    tag_ = objName;
    payload_.bytes = bytes;
    return this;
  }
  PdfObject* initNull() { return initTag(objNull); }
  PdfObject* initArray(XRefTable* xref);
  PdfObject* initDict(XRefTable* xref);
  // Shares an existing dictionary, adding one reference.
  PdfObject* initDict(PdfDict* dict);
  PdfObject* initStream(Stream* stream);
  PdfObject* initRef(int num, int gen) {
    tag_ = objRef;
    payload_.ref = {num, gen};
    return this;
  }
  PdfObject* initCmd(char* bytes) {
    tag_ = objCmd;
    payload_.bytes = bytes;
    return this;
  }
  PdfObject* initError() { return initTag(objError); }
  PdfObject* initEOF() { return initTag(objEOF); }

  // An independent value equal to this one (see the class comment). Returns out.
  PdfObject* copy(PdfObject* out) const;
  // A ref with a table is fetched through it; anything else is copied. recursion
  // is the parser nesting depth; callers outside the parser pass 0. Returns out.
  PdfObject* fetch(XRefTable* xref, PdfObject* out, int recursion = 0) const;
  // Releases the payload; the object becomes "none".
  void free();

  PdfObjectType getType() const { return tag_; }
  const char* getTypeName() const;
  // PDF-like text for command traces; strings are written raw, references as stored.
  void print(FILE* file) const;

  bool isBool() const { return tag_ == objBool; }
  bool isInt() const { return tag_ == objInt; }
  bool isReal() const { return tag_ == objReal; }
  bool isBigInt() const { return tag_ == objReal && bigInt_; }
  bool isNum() const { return tag_ == objInt || tag_ == objReal; }
  bool isString() const { return tag_ == objString; }
  bool isName() const { return tag_ == objName; }
  bool isName(const char* name) const { return isName() && !strcmp(payload_.bytes, name); }
  bool isNull() const { return tag_ == objNull; }
  bool isArray() const { return tag_ == objArray; }
  bool isDict() const { return tag_ == objDict; }
  // A dictionary whose "Type" is the given name.
  bool isDict(const char* type) const;
  bool isStream() const { return tag_ == objStream; }
  bool isRef() const { return tag_ == objRef; }
  bool isCmd() const { return tag_ == objCmd; }
  bool isCmd(const char* cmd) const { return isCmd() && !strcmp(payload_.bytes, cmd); }
  bool isError() const { return tag_ == objError; }
  bool isEOF() const { return tag_ == objEOF; }
  bool isNone() const { return tag_ == objNone; }

  // Payload accessors; valid only for the matching tag. Pointers are borrowed.
  bool getBool() const { return payload_.boolean != 0; }
  int getInt() const { return payload_.integer; }
  double getReal() const { return payload_.real; }
  double getNum() const { return tag_ == objInt ? payload_.integer : payload_.real; }
  GString* getString() const { return payload_.string; }
  char* getName() const { return payload_.bytes; }
  PdfArray* getArray() const { return payload_.array; }
  PdfDict* getDict() const { return payload_.dict; }
  Stream* getStream() const { return payload_.stream; }
  PdfRef getRef() const { return payload_.ref; }
  int getRefNum() const { return payload_.ref.num; }
  int getRefGen() const { return payload_.ref.gen; }
  char* getCmd() const { return payload_.bytes; }

 private:
  union Payload {
    int boolean;
    int integer;
    double real;
    GString* string;
    char* bytes;
    PdfArray* array;
    PdfDict* dict;
    Stream* stream;
    PdfRef ref;
  };

  PdfObject* initTag(PdfObjectType tag) {
    tag_ = tag;
    payload_.ref = {0, 0};
    return this;
  }

  PdfObjectType tag_;
  bool bigInt_ = false;
  Payload payload_;
};

#endif  // LECTIO_CORE_PDFOBJECT_H
