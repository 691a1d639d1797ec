// How each kind of object value is turned into PDF syntax.
#include "Stream.h"

#include <charconv>

#include "Encrypt.h"
#include "Objects.h"
#include "Utils.h"

namespace Scribo {
namespace {

// Ties one bit of a dictionary's filter mask to the name PDF uses for that filter, so a mask with
// several bits set yields several names.
struct FilterName {
  uint32_t bit;
  const char* name;
};

// Table order is the order of names in the written Filter array. PDF readers undo filters in that
// order, so a mask with both the Flate and the DCT bit says: inflate first, then decode the JPEG.
constexpr FilterName kFilterNames[] = {
    {STREAM_FILTER_FLATE_DECODE, "FlateDecode"}, {STREAM_FILTER_DCT_DECODE, "DCTDecode"},
    {STREAM_FILTER_JPX_DECODE, "JPXDecode"},     {STREAM_FILTER_JBIG2_DECODE, "JBIG2Decode"},
    {STREAM_FILTER_LZW_DECODE, "LZWDecode"},     {STREAM_FILTER_CCITT_DECODE, "CCITTFaxDecode"},
};

// Passing false to Get keeps a reference as its proxy, so an indirect element is written as "12 0
// R" and not as its target's body. Each element brings its own trailing space, which makes an
// empty array "[ ]".
void WriteArray(CStream* out, CArrayObject* array, CEncrypt* encrypt) {
  out->WriteStr("[ ");
  for (size_t i = 0; i < array->GetCount(); ++i) {
    out->Write(array->Get(i, false), encrypt);
    out->WriteChar(' ');
  }
  out->WriteChar(']');
}

}  // namespace

void CStream::Write(CStringObject* string, CEncrypt* encrypt) {
  // Without a cipher the string goes out in literal form, and the escaping routine gets the
  // Unicode flag to do the conversion itself. With a cipher it is written in hexadecimal, so the
  // conversion has to happen here first.
  if (!encrypt) {
    WriteEscapeText(string->GetString(), string->GetLength(), string->IsUnicode(),
                    string->IsLight());
    return;
  }
  // Each encrypted value starts with its own InitKey call. The object number it belongs to was
  // given to the cipher earlier, by SetRef in CXref::WriteObjects.
  encrypt->InitKey();
  WriteChar('<');
  // The cipher gets the bytes the literal form would carry: FE FF and UTF-16BE units.
  std::string data(reinterpret_cast<const char*>(string->GetString()), string->GetLength());
  // UTF-8 "A" becomes the four bytes FE FF 00 41 before it is enciphered.
  if (string->IsUnicode()) data = Utf8ToUtf16BeWithMark(string->GetString(), string->GetLength());
  WriteBinary(reinterpret_cast<const uint8_t*>(data.data()), data.size(), encrypt);
  WriteChar('>');
}

void CStream::Write(CBinaryObject* binary, CEncrypt* encrypt) {
  // An empty value returns before the cipher is touched, so it is "<>" in an encrypted file too.
  if (binary->GetLength() == 0) {
    WriteStr("<>");
    return;
  }
  if (encrypt) encrypt->InitKey();
  WriteChar('<');
  WriteBinary(binary->GetValue(), binary->GetLength(), encrypt);
  WriteChar('>');
}

void CStream::Write(CDictObject* dict, CEncrypt* encrypt) {
  WriteStr("<<\n");
  // Runs before the body, the filter and the entries are read below, so that what the hook changes
  // is what gets written.
  dict->BeforeWrite();
  // The last hook runs however the write ends: a dictionary that changed its body for the
  // write (a page's closing operators) gets it back even when the write throws.
  struct TAfterStream {
    CDictObject* dict;
    ~TAfterStream() { dict->AfterStreamWrite(); }
  } const afterStream{dict};
  // A reader needs the encryption dictionary to work out the key, so its strings must stay
  // readable. Clearing the local pointer covers the nested values and the body as well.
  if (dict->GetDictType() == dict_type_ENCRYPT) encrypt = nullptr;
  // A file whose protection leaves metadata in the clear (EncryptMetadata false) keeps it so.
  if (encrypt && dict->GetDictType() == dict_type_METADATA && !encrypt->GetEncryptMetadata())
    encrypt = nullptr;
  CStream* body = dict->GetStream();
  if (body) {
    // Filter is rebuilt from the mask at each write, so writing a dictionary twice does not list a
    // filter twice. A dictionary without a body keeps whatever Filter entry it has.
    dict->Remove("Filter");
    if (dict->GetFilter() != STREAM_FILTER_NONE) {
      auto* filters = new CArrayObject();
      for (const FilterName& filter : kFilterNames) {
        if (dict->GetFilter() & filter.bit) filters->Add(filter.name);
      }
      dict->Add("Filter", filters);
    }
  }
  const bool signature = dict->GetDictType() == dict_type_SIGNATURE;
  for (const auto& entry : dict->GetEntries()) {
    if (!entry.second) continue;
    WriteEscapeName(entry.first.c_str());
    WriteChar(' ');
    // The offsets of these two values are recorded around the write, from the first byte of the
    // value to just past its last. The key and the space before it are not included.
    const bool recorded = signature && (entry.first == "Contents" || entry.first == "ByteRange");
    const int64_t begin = recorded ? Tell() : 0;
    // A signature's Contents is left out of encryption, as PDF requires; the other entries of the
    // signature dictionary still get the cipher.
    Write(entry.second, signature && entry.first == "Contents" ? nullptr : encrypt);
    if (recorded) dict->RecordValueOffsets(entry.first, begin, Tell());
    WriteChar('\n');
  }
  // Called before the closing ">>", so anything the hook writes to the stream still falls inside
  // the dictionary.
  dict->AfterWrite(this);
  WriteStr(">>");

  CObjectBase* length = dict->Get("Length");
  // The body's size is known only after filtering and encryption, when the dictionary is already
  // out. It therefore needs a Length held in an object of its own, which can be filled in
  // afterwards; with a direct or absent Length no body is written.
  if (body && length && length->IsIndirect() && length->GetType() == object_type_NUMBER) {
    if (encrypt) encrypt->InitKey();
    WriteStr("\nstream\r\n");
    const int64_t start = Tell();
    WriteStream(body, dict->GetFilter(), encrypt);
    // Counting starts after the line end that follows "stream" and stops before the one ahead of
    // "endstream", so a body "BT ET" gives 5. The Length object must be written after this
    // dictionary to carry the new value.
    static_cast<CNumberObject*>(length)->Set(static_cast<int32_t>(Tell() - start));
    WriteStr("\nendstream");
  }
}

void CStream::Write(CObjectBase* object, CEncrypt* encrypt) {
  if (!object) return;
  if (object->GetType() == object_type_PROXY) {
    CObjectBase* target = static_cast<CProxyObject*>(object)->Get();
    if (!target) {
      WriteStr("null");
      return;
    }
    // The whole object number is written, so documents past 2^24 objects stay correct.
    WriteUInt(target->GetObjId());
    WriteChar(' ');
    WriteUInt(target->GetGenNo());
    WriteStr(" R");
    return;
  }
  WriteValue(object, encrypt);
}

// Writes the object itself even when it is indirect, which is what WriteObjects needs between
// "obj" and "endobj". A proxy matches no case here and writes nothing, so values that may be
// references go through Write.
void CStream::WriteValue(CObjectBase* object, CEncrypt* encrypt) {
  if (!object) return;
  switch (object->GetType()) {
    case object_type_NULL:
      WriteStr("null");
      break;
    case object_type_BOOLEAN:
      WriteStr(static_cast<CBoolObject*>(object)->Get() ? "true" : "false");
      break;
    case object_type_NUMBER:
      WriteInt(static_cast<CNumberObject*>(object)->Get());
      break;
    case object_type_REAL: {
      auto* real = static_cast<CRealObject*>(object);
      // A real that carries its own text is written with exactly that text; the number is
      // formatted only when there is none.
      if (!real->OwnText().empty())
        WriteStr(real->OwnText());
      else
        WriteReal(UtilsWidenFloat(real->Get()));
      break;
    }
    case object_type_NAME:
      WriteEscapeName(static_cast<CNameObject*>(object)->Get());
      break;
    case object_type_STRING:
      Write(static_cast<CStringObject*>(object), encrypt);
      break;
    case object_type_BINARY:
      Write(static_cast<CBinaryObject*>(object), encrypt);
      break;
    case object_type_ARRAY:
      WriteArray(this, static_cast<CArrayObject*>(object), encrypt);
      break;
    case object_type_DICT:
      Write(static_cast<CDictObject*>(object), encrypt);
      break;
    default:
      break;
  }
}

}  // namespace Scribo
