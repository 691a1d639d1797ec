/*
 * Tests file names by converting them there and back and comparing.
 */
#include "FileNameText.h"

#include <QFile>

bool IsFileNameText(const QString& path) {
  return !path.contains(QChar(0)) && QFile::decodeName(QFile::encodeName(path)) == path;
}

bool DroppedFileText(const QUrl& url, QString* path) {
  *path = url.toLocalFile();
  if (path->isEmpty()) return false;
  const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  // A path byte %FF decodes to U+FFFD, which encodes as EF BF BD, so the comparison fails.
  return QFile::encodeName(QFile::decodeName(bytes)) == bytes && IsFileNameText(*path);
}
