// Whether Qt text names a Linux file as itself: it holds no NUL (the kernel would stop
// there, at another file's name) and QFile::encodeName gives bytes that read back as the
// same text (a lone surrogate does not). Any thread.
#pragma once

#include <QString>

bool IsFileNameText(const QString& path);
