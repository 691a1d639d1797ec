// The files of a local document's working folder that the page writes through its
// handler: the changes file (the page's unsaved changes, one item each) and the
// per-document user number. Plain file work with no page state; callers on one
// thread (the renderer's main thread) keep writes to one folder in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kel_client_renderer {

// The file address of a local path (a folder or a file): "file://" + path for a path
// beginning with "/", else "file:///" + path (a drive path such as "C:/rec").
std::wstring LocalPathAddress(const std::wstring& path);
// The changes file of the work folder (NSChangesFile::Path).
std::wstring ChangesFilePath(const std::wstring& folder);
// Creates the changes file's folder when it is missing (the folder itself must exist).
void EnsureChangesFolder(const std::wstring& folder);
// The number for the next picture: the files directly in folder + "/media", plus one.
int NextMediaNumber(const std::wstring& folder);
// The first number from `from` at which the media folder holds no file prefix + number
// + extension for any of the extensions: a document's own names need not run 1..n, so
// the counter alone can name a picture the document already has. INT_MAX at the end.
int FreeMediaNumber(const std::wstring& media, int from, const std::wstring& prefix,
                    const std::vector<std::wstring>& extensions);

// Copies the file `from` to `to` whole through a temporary file beside it: true when `to`
// holds the whole copy, false with `to` as it was (a full disk, an unreadable source).
bool CopyFileWhole(const std::wstring& from, const std::wstring& to);

// One item of the changes file: the text as a JSON string, then a comma. Backslashes
// and control characters are escaped and a double quote is written \u0022, so that
// the item holds exactly two double-quote bytes (the reader counts items by them)
// and reading the file as a JSON array gives the text back unchanged.
std::string ChangesFileItem(const std::string& utf8);
// Appends one item per text, creating the file when missing. False when the file
// cannot be opened or written whole; the file is then cut back to the items it held.
bool AppendChanges(const std::wstring& file, const std::vector<std::string>& texts);
// Cuts the file after its first `items` items: truncates it just before the double
// quote that has 2 x items double quotes before it. A file that holds no more items,
// or cannot be read, is left as it is; false only when it could not be cut.
bool CutChangesAfter(const std::wstring& file, int64_t items);

// Advances the user number kept in folder + "/user_name.log" and answers the new
// value: the stored number plus one (a text that is no number counts as 0), or 1
// when there is no readable file. The file is rewritten with the number in decimal,
// UTF-8 without byte-order mark.
int64_t AdvanceUserNumber(const std::wstring& folder);

}  // namespace kel_client_renderer
