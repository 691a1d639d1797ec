// The reader's half of editing a PDF in place: what the reader hands the writer
// (EditingWriter) from the open document, as PdfObjectXml text.
//
// Thread: the document's. Failure: false, and nothing reaches the writer when the
// document lacks what a step needs.
#ifndef LECTIO_READER_EDITINGBRIDGE_H
#define LECTIO_READER_EDITINGBRIDGE_H

#include <set>
#include <string>
#include <utility>

class PdfDocument;
class PdfObject;
class XRefTable;

namespace Lectio {

class EditingWriter;

// Hands the writer the catalog, the encryption dictionary with the file identifier,
// the signature number and then the page-tree nodes; the writer's answer.
bool StartEditing(PdfDocument* doc, EditingWriter& writer, const std::wstring& path,
                  const std::wstring& password);
// Each page-tree node below node (a reference), depth first; page leaves, direct
// nodes and nodes met before (a Kids cycle) are skipped. A node's Kids reach the writer
// without the entries the reader does not number as pages or walk as nodes (a dangling
// reference, an object that is no dictionary, a reference back up the tree), so the
// writer's page indices are the reader's.
void SendPageTreeToWriter(XRefTable* xref, EditingWriter& writer, const PdfObject& node);
// One below the first free "SigN" name among the interactive form's field names,
// counting from the form's field count + 1; 0 without a form.
int SignatureNumber(PdfDocument* doc);
// The Encrypt element with the first ID string as its last child; empty when the file
// is not encrypted. algorithm: -1, or the cipher (0 RC4, 1 AES-128, 2 AES-256).
std::wstring EncryptionText(XRefTable* xref, int* algorithm);
// The number for the edit's first new object: above every object the file holds and every
// one it refers to, so a dangling reference (a damaged file's "99 0 R") stays dangling
// instead of naming a new object. Reads every object of the file once.
int FirstNewObjectNumber(XRefTable* xref);
// Deletes the page through the writer and adds its (number, generation) to `deleted`, for
// HandOverLeadsToDeletedPages at the close. The writer's answer.
bool DeletePageThrough(EditingWriter& writer, int page, std::set<std::pair<int, int>>* deleted);
// The page the writer names, as text; false without one or when it names a tree node.
bool EditPageThrough(PdfDocument* doc, EditingWriter& writer, int page);
// The trailer and Info texts to the writer; the writer's answer.
bool CloseEditing(PdfDocument* doc, EditingWriter& writer);

}  // namespace Lectio

#endif  // LECTIO_READER_EDITINGBRIDGE_H
