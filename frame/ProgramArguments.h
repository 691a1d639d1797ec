// The program's command line as Qt text. Linux file names are bytes, and Qt reads bytes that
// are not UTF-8 as U+FFFD: such a name would open another file (one holding U+FFFD) or none,
// so those arguments are set apart for the program to refuse. Any thread.
#pragma once

#include <QString>
#include <QStringList>

struct CProgramArguments {
  // In order, the program's name first; each gives back its own bytes through QFile::encodeName.
  QStringList carried;
  // The shown form (U+FFFD for the bytes) of each argument Qt cannot carry, in order.
  QStringList refused;
};

// Reads argv as the system gave it (after QApplication took its own options out).
CProgramArguments ReadProgramArguments(int argc, const char* const* argv);

// Why a refused argument is not opened, for the program's problem message.
QString RefusedArgumentProblem();
