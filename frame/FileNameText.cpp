#include "FileNameText.h"

#include <QFile>

bool IsFileNameText(const QString& path) {
  return !path.contains(QChar(0)) && QFile::decodeName(QFile::encodeName(path)) == path;
}
