// The reader's half of an edit that deletes pages: the file's objects that lead to a
// deleted page (links, outline items, named destinations, destination objects of their
// own) go to the writer again, which takes those destinations off before it writes them.
//
// Thread: the document's. Failure: an object the writer refuses (one it already writes,
// such as the catalog or an edited page) is left to the writer, which holds it.
#ifndef LECTIO_READER_DELETEDPAGELEADS_H
#define LECTIO_READER_DELETEDPAGELEADS_H

#include <functional>
#include <set>
#include <utility>

class PdfObject;
class XRefTable;

namespace Lectio {

class EditingWriter;

// Calls `visit` (number, generation, object) for every object the file holds in use,
// streams included, in the order of their numbers.
void ForEachFileObject(XRefTable* xref,
                       const std::function<void(int, int, const PdfObject&)>& visit);

// Every dictionary or array of the file that holds a destination to one of the `deleted`
// pages (number, generation), directly or through a destination or go-to object of its
// own, is handed to the writer unchanged with EditObject; so is each such object. Reads
// every object of the file twice; nothing without deleted pages.
void HandOverLeadsToDeletedPages(XRefTable* xref, EditingWriter& writer,
                                 const std::set<std::pair<int, int>>& deleted);

}  // namespace Lectio

#endif
