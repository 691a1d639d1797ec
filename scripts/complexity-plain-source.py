#!/usr/bin/env python3
"""Copies C++ sources into a folder as pmccabe can read them whole.

pmccabe stops at constructs it does not know (a "//" inside L"...", a body after `override`
or `noexcept`, attributes, try and catch), so the functions after them go unmeasured. The
copies keep every line where it was and every decision: literals are emptied, comments
dropped, those specifiers and attributes removed, and a handler becomes the branch it is.

Usage: complexity-plain-source.py OUT_FOLDER FILE...   (FILE relative to the current folder)
"""
import os
import re
import sys

TOKEN = re.compile(
    r'(?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^()\\\s]{0,16})\()'
    r'|(?P<string>(?:u8|u|U|L)?"(?:[^"\\\n]|\\.)*")'
    r"|(?P<char>(?:u8|u|U|L)?'(?:[^'\\\n]|\\.)*')"
    r'|(?P<line_comment>//[^\n]*)'
    r'|(?P<block_comment>/\*.*?\*/)',
    re.S)

REWRITES = [
    (re.compile(r'\)(\s*(?:const|&|&&|\s)*)\s\b(?:override|final)\b'), r')\1'),
    (re.compile(r'\bnoexcept\b(\s*\((?:[^()]|\([^()]*\))*\))?'), ''),
    (re.compile(r'__attribute__\s*\(\((?:[^()]|\([^()]*\))*\)\)'), ''),
    (re.compile(r'\[\[[^\[\]]*\]\]'), ''),
    (re.compile(r'\btry\s*\{'), '{'),
    (re.compile(r'\bcatch\s*\('), 'if ('),
]


def newlines_of(text):
    return '\n' * text.count('\n')


def without_literals(text):
    out = []
    pos = 0
    while True:
        match = TOKEN.search(text, pos)
        if not match:
            out.append(text[pos:])
            return ''.join(out)
        out.append(text[pos:match.start()])
        if match.group('raw'):
            close = ')' + match.group('delim') + '"'
            end = text.find(close, match.end())
            end = len(text) if end < 0 else end + len(close)
            out.append('""' + newlines_of(text[match.start():end]))
            pos = end
            continue
        if match.group('string'):
            out.append('""')
        elif match.group('char'):
            out.append("' '")
        else:
            out.append(newlines_of(match.group(0)))
        pos = match.end()


def plain(text):
    text = without_literals(text)
    for pattern, replacement in REWRITES:
        text = pattern.sub(replacement, text)
    return text


def main(argv):
    out_folder, files = argv[1], argv[2:]
    for name in files:
        target = os.path.join(out_folder, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(name, encoding='utf-8', errors='replace') as source:
            text = source.read()
        with open(target, 'w', encoding='utf-8') as copy:
            copy.write(plain(text))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
