/*
 * Decodes each argument and encodes it back: it is carried when the bytes return unchanged, so a
 * real U+FFFD passes and a replaced byte does not.
 */
#include "ProgramArguments.h"

#include <QByteArray>
#include <QFile>

CProgramArguments ReadProgramArguments(int argc, const char* const* argv) {
  CProgramArguments arguments;
  for (int i = 0; i < argc; ++i) {
    const QByteArray bytes(argv[i]);
    const QString text = QFile::decodeName(bytes);
    (QFile::encodeName(text) == bytes ? arguments.carried : arguments.refused) << text;
  }
  return arguments;
}

QString RefusedArgumentProblem() {
  return QStringLiteral("its name is not UTF-8, and this program cannot open a file by such a name");
}
