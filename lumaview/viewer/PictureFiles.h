// The pictures the viewer knows: their suffixes, the folder list in natural order, reading a
// picture safely, writing a turned picture back, and moving a file to the desktop's trash.
// GUI thread only (Qt's image plug-ins); nothing here throws.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

class QIODevice;

namespace NSLumaview {

// "png", "jpg", "bmp", "jpeg", "tiff", "tif", "gif", "svg", "ico", "pnm", "j2k", "jp2".
const QStringList& PictureSuffixes();
bool IsPictureSuffix(const QString& suffix);

// The folder's pictures (any case of the suffixes) as absolute paths, sorted by the default
// locale's collation in numeric mode (img2 before img10).
QStringList ListFolderPictures(const QString& folder);

struct Picture {
  QImage image;     // null when the picture could not be read
  QSize fullSize;   // the whole picture's size as shown; larger than `image` when reduced
  QString format;   // the reader's format name, possibly empty
  QString problem;  // why the image is null, in a few words ("it is a folder")
  bool mirrored = false;  // the stored orientation shows the stored samples mirrored
};

// Pictures above this many bytes of 32-bit samples are refused before decoding.
constexpr qint64 kMaxPictureBytes = qint64(256) << 20;

// Reads with format detection and the stored orientation applied; JPEG 2000 files (JP2 and
// J2K) through OpenJPEG. Missing files, folders, damaged, cut-off, empty and oversized
// pictures give a null image and a problem.
Picture ReadPicture(const QString& path);
Picture ReadPicture(QIODevice* device);
// The same, but a JPEG larger than `fitInto` (as shown) is decoded at the smallest size that
// still covers its fit into that box, through libjpeg's scaled inverse transform, and is not
// decoded whole. Other formats, and an empty box, are read whole.
Picture ReadPicture(const QString& path, const QSize& fitInto);

// A file's version: another file, or the same one saved again, answers a different stamp.
// Links are followed; a path that cannot be examined answers the empty stamp.
struct FileStamp {
  uint64_t device = 0, inode = 0;
  int64_t size = -1, modifiedNs = 0, changedNs = 0;
  bool operator==(const FileStamp& other) const;
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};
FileStamp StampOf(const QString& path);

// What the viewer says when it cannot show `path`: 'Cannot show "NAME": PROBLEM.'
QString ProblemMessage(const QString& path, const QString& problem);

// Writes `turned` into `path`: through Qt's writer for `format`, else through the raster
// frame with the number of the path's extension. Only a complete file replaces the picture
// (the file a link names, keeping its permissions); an extension without a number (SVG and the like), a JPEG 2000
// picture (format "jp2") and a file without write permission are left unchanged. True when the file was replaced.
bool WriteTurnedPicture(const QImage& turned, const QString& path, const QString& format);

// What writing one turned picture over `path` would lose that the viewer did not show: the
// other frames, pages or sizes of a file holding several (an animated GIF or PNG, a TIFF of
// pages, an icon of sizes), or the bytes after a JPEG's end. Empty when nothing would be lost.
QString WhatATurnWouldLose(const QString& path);

// Turns the JPEG file at `path` by `degrees` (90, 180, -90) without decoding it, its markers
// (EXIF, ICC profile, comments) and the bytes after its end kept; see TurnJpeg. Replaces the file as WriteTurnedPicture
// does. False, with the file unchanged, when libjpeg-turbo cannot turn it.
bool TurnJpegFile(const QString& path, int degrees, bool mirrored);

}  // namespace NSLumaview

// The fallback writer's format number for a lower-case extension: bmp 1, gif 2, jpeg/jpg 3,
// png 4, ico 5, tiff/tif 6, tga 7, pcx 8, jp2 11, jpc 12, pgx 13, pnm 14, mng 17, psd 20;
// 0 for any other extension.
uint32_t GetFormatByExtension(const std::string& extension);

// Moves the file to the desktop's trash (the freedesktop trash on Linux); never deletes it
// outright. False when there is no such file or it could not be moved.
bool MoveToRecycleBin(const QString& path);
