// A library's diagnostic line on one of the host program's standard C streams (stdout,
// stderr). The stream stays as the host uses it: one that nobody has written to yet, or that
// the host writes narrow, gets narrow UTF-8 bytes; one the host has made wide gets wide
// characters. Wide output on a stream the host has not chosen would make it wide for good,
// and every later printf, fprintf, std::cout and std::cerr of the host would fail silently.
//
// Any thread (the C streams lock themselves). A write that fails is ignored: diagnostics
// never fail their caller.
#pragma once

#include <cstdio>
#include <string>

namespace NSSystemUtils {

// Writes the line and a line feed, then flushes the stream. A NUL in the line is written as
// the text "\x00" and the rest of the line follows.
void WriteHostLine(FILE* stream, const std::string& utf8Line);

}  // namespace NSSystemUtils
