// Whether Qt text names a Linux file as itself: it holds no NUL (the kernel would stop
// there, at another file's name) and QFile::encodeName gives bytes that read back as the
// same text (a lone surrogate does not). Any thread.
#pragma once

#include <QString>
#include <QUrl>

bool IsFileNameText(const QString& path);

// The local file a dropped address names, as Qt text, in *path. False when the address names
// no local file, or when the bytes of its path (the address keeps them percent-encoded) are
// not UTF-8: Qt's text for them (U+FFFD) would name another file; *path is then that text,
// to show. Any thread.
bool DroppedFileText(const QUrl& url, QString* path);
