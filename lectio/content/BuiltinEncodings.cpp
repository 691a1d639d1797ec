#include "content/BuiltinEncodings.h"

// Tables written out in full, one row per code, so that a code is found by its line.
const char* const macRomanEncodingNames[256] = {
    nullptr,  // 0
    nullptr,  // 1
    nullptr,  // 2
    nullptr,  // 3
    nullptr,  // 4
    nullptr,  // 5
    nullptr,  // 6
    nullptr,  // 7
    nullptr,  // 8
    nullptr,  // 9
    nullptr,  // 10
    nullptr,  // 11
    nullptr,  // 12
    nullptr,  // 13
    nullptr,  // 14
    nullptr,  // 15
    nullptr,  // 16
    nullptr,  // 17
    nullptr,  // 18
    nullptr,  // 19
    nullptr,  // 20
    nullptr,  // 21
    nullptr,  // 22
    nullptr,  // 23
    nullptr,  // 24
    nullptr,  // 25
    nullptr,  // 26
    nullptr,  // 27
    nullptr,  // 28
    nullptr,  // 29
    nullptr,  // 30
    nullptr,  // 31
    "space",  // 32
    "exclam",  // 33
    "quotedbl",  // 34
    "numbersign",  // 35
    "dollar",  // 36
    "percent",  // 37
    "ampersand",  // 38
    "quotesingle",  // 39
    "parenleft",  // 40
    "parenright",  // 41
    "asterisk",  // 42
    "plus",  // 43
    "comma",  // 44
    "hyphen",  // 45
    "period",  // 46
    "slash",  // 47
    "zero",  // 48
    "one",  // 49
    "two",  // 50
    "three",  // 51
    "four",  // 52
    "five",  // 53
    "six",  // 54
    "seven",  // 55
    "eight",  // 56
    "nine",  // 57
    "colon",  // 58
    "semicolon",  // 59
    "less",  // 60
    "equal",  // 61
    "greater",  // 62
    "question",  // 63
    "at",  // 64
    "A",  // 65
    "B",  // 66
    "C",  // 67
    "D",  // 68
    "E",  // 69
    "F",  // 70
    "G",  // 71
    "H",  // 72
    "I",  // 73
    "J",  // 74
    "K",  // 75
    "L",  // 76
    "M",  // 77
    "N",  // 78
    "O",  // 79
    "P",  // 80
    "Q",  // 81
    "R",  // 82
    "S",  // 83
    "T",  // 84
    "U",  // 85
    "V",  // 86
    "W",  // 87
    "X",  // 88
    "Y",  // 89
    "Z",  // 90
    "bracketleft",  // 91
    "backslash",  // 92
    "bracketright",  // 93
    "asciicircum",  // 94
    "underscore",  // 95
    "grave",  // 96
    "a",  // 97
    "b",  // 98
    "c",  // 99
    "d",  // 100
    "e",  // 101
    "f",  // 102
    "g",  // 103
    "h",  // 104
    "i",  // 105
    "j",  // 106
    "k",  // 107
    "l",  // 108
    "m",  // 109
    "n",  // 110
    "o",  // 111
    "p",  // 112
    "q",  // 113
    "r",  // 114
    "s",  // 115
    "t",  // 116
    "u",  // 117
    "v",  // 118
    "w",  // 119
    "x",  // 120
    "y",  // 121
    "z",  // 122
    "braceleft",  // 123
    "bar",  // 124
    "braceright",  // 125
    "asciitilde",  // 126
    nullptr,  // 127
    "Adieresis",  // 128
    "Aring",  // 129
    "Ccedilla",  // 130
    "Eacute",  // 131
    "Ntilde",  // 132
    "Odieresis",  // 133
    "Udieresis",  // 134
    "aacute",  // 135
    "agrave",  // 136
    "acircumflex",  // 137
    "adieresis",  // 138
    "atilde",  // 139
    "aring",  // 140
    "ccedilla",  // 141
    "eacute",  // 142
    "egrave",  // 143
    "ecircumflex",  // 144
    "edieresis",  // 145
    "iacute",  // 146
    "igrave",  // 147
    "icircumflex",  // 148
    "idieresis",  // 149
    "ntilde",  // 150
    "oacute",  // 151
    "ograve",  // 152
    "ocircumflex",  // 153
    "odieresis",  // 154
    "otilde",  // 155
    "uacute",  // 156
    "ugrave",  // 157
    "ucircumflex",  // 158
    "udieresis",  // 159
    "dagger",  // 160
    "degree",  // 161
    "cent",  // 162
    "sterling",  // 163
    "section",  // 164
    "bullet",  // 165
    "paragraph",  // 166
    "germandbls",  // 167
    "registered",  // 168
    "copyright",  // 169
    "trademark",  // 170
    "acute",  // 171
    "dieresis",  // 172
    "notequal",  // 173
    "AE",  // 174
    "Oslash",  // 175
    "infinity",  // 176
    "plusminus",  // 177
    "lessequal",  // 178
    "greaterequal",  // 179
    "yen",  // 180
    "mu",  // 181
    "partialdiff",  // 182
    "summation",  // 183
    "product",  // 184
    "pi",  // 185
    "integral",  // 186
    "ordfeminine",  // 187
    "ordmasculine",  // 188
    "Omega",  // 189
    "ae",  // 190
    "oslash",  // 191
    "questiondown",  // 192
    "exclamdown",  // 193
    "logicalnot",  // 194
    "radical",  // 195
    "florin",  // 196
    "approxequal",  // 197
    "Delta",  // 198
    "guillemotleft",  // 199
    "guillemotright",  // 200
    "ellipsis",  // 201
    "space",  // 202
    "Agrave",  // 203
    "Atilde",  // 204
    "Otilde",  // 205
    "OE",  // 206
    "oe",  // 207
    "endash",  // 208
    "emdash",  // 209
    "quotedblleft",  // 210
    "quotedblright",  // 211
    "quoteleft",  // 212
    "quoteright",  // 213
    "divide",  // 214
    "lozenge",  // 215
    "ydieresis",  // 216
    "Ydieresis",  // 217
    "fraction",  // 218
    "currency",  // 219
    "guilsinglleft",  // 220
    "guilsinglright",  // 221
    "fi",  // 222
    "fl",  // 223
    "daggerdbl",  // 224
    "periodcentered",  // 225
    "quotesinglbase",  // 226
    "quotedblbase",  // 227
    "perthousand",  // 228
    "Acircumflex",  // 229
    "Ecircumflex",  // 230
    "Aacute",  // 231
    "Edieresis",  // 232
    "Egrave",  // 233
    "Iacute",  // 234
    "Icircumflex",  // 235
    "Idieresis",  // 236
    "Igrave",  // 237
    "Oacute",  // 238
    "Ocircumflex",  // 239
    "apple",  // 240
    "Ograve",  // 241
    "Uacute",  // 242
    "Ucircumflex",  // 243
    "Ugrave",  // 244
    "dotlessi",  // 245
    "circumflex",  // 246
    "tilde",  // 247
    "macron",  // 248
    "breve",  // 249
    "dotaccent",  // 250
    "ring",  // 251
    "cedilla",  // 252
    "hungarumlaut",  // 253
    "ogonek",  // 254
    "caron",  // 255
};

const char* const winAnsiEncodingNames[256] = {
    // 0x00 - 0x1f: no names
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    // 0x20
    "space",
    "exclam",
    "quotedbl",
    "numbersign",
    "dollar",
    "percent",
    "ampersand",
    "quotesingle",
    "parenleft",
    "parenright",
    "asterisk",
    "plus",
    "comma",
    "hyphen",
    "period",
    "slash",
    // 0x30
    "zero",
    "one",
    "two",
    "three",
    "four",
    "five",
    "six",
    "seven",
    "eight",
    "nine",
    "colon",
    "semicolon",
    "less",
    "equal",
    "greater",
    "question",
    // 0x40
    "at",
    "A",
    "B",
    "C",
    "D",
    "E",
    "F",
    "G",
    "H",
    "I",
    "J",
    "K",
    "L",
    "M",
    "N",
    "O",
    // 0x50
    "P",
    "Q",
    "R",
    "S",
    "T",
    "U",
    "V",
    "W",
    "X",
    "Y",
    "Z",
    "bracketleft",
    "backslash",
    "bracketright",
    "asciicircum",
    "underscore",
    // 0x60
    "grave",
    "a",
    "b",
    "c",
    "d",
    "e",
    "f",
    "g",
    "h",
    "i",
    "j",
    "k",
    "l",
    "m",
    "n",
    "o",
    // 0x70
    "p",
    "q",
    "r",
    "s",
    "t",
    "u",
    "v",
    "w",
    "x",
    "y",
    "z",
    "braceleft",
    "bar",
    "braceright",
    "asciitilde",
    "bullet",
    // 0x80
    "Euro",
    "bullet",
    "quotesinglbase",
    "florin",
    "quotedblbase",
    "ellipsis",
    "dagger",
    "daggerdbl",
    "circumflex",
    "perthousand",
    "Scaron",
    "guilsinglleft",
    "OE",
    "bullet",
    "Zcaron",
    "bullet",
    // 0x90
    "bullet",
    "quoteleft",
    "quoteright",
    "quotedblleft",
    "quotedblright",
    "bullet",
    "endash",
    "emdash",
    "tilde",
    "trademark",
    "scaron",
    "guilsinglright",
    "oe",
    "bullet",
    "zcaron",
    "Ydieresis",
    // 0xa0
    "space",
    "exclamdown",
    "cent",
    "sterling",
    "currency",
    "yen",
    "brokenbar",
    "section",
    "dieresis",
    "copyright",
    "ordfeminine",
    "guillemotleft",
    "logicalnot",
    "hyphen",
    "registered",
    "macron",
    // 0xb0
    "degree",
    "plusminus",
    "twosuperior",
    "threesuperior",
    "acute",
    "mu",
    "paragraph",
    "periodcentered",
    "cedilla",
    "onesuperior",
    "ordmasculine",
    "guillemotright",
    "onequarter",
    "onehalf",
    "threequarters",
    "questiondown",
    // 0xc0
    "Agrave",
    "Aacute",
    "Acircumflex",
    "Atilde",
    "Adieresis",
    "Aring",
    "AE",
    "Ccedilla",
    "Egrave",
    "Eacute",
    "Ecircumflex",
    "Edieresis",
    "Igrave",
    "Iacute",
    "Icircumflex",
    "Idieresis",
    // 0xd0
    "Eth",
    "Ntilde",
    "Ograve",
    "Oacute",
    "Ocircumflex",
    "Otilde",
    "Odieresis",
    "multiply",
    "Oslash",
    "Ugrave",
    "Uacute",
    "Ucircumflex",
    "Udieresis",
    "Yacute",
    "Thorn",
    "germandbls",
    // 0xe0
    "agrave",
    "aacute",
    "acircumflex",
    "atilde",
    "adieresis",
    "aring",
    "ae",
    "ccedilla",
    "egrave",
    "eacute",
    "ecircumflex",
    "edieresis",
    "igrave",
    "iacute",
    "icircumflex",
    "idieresis",
    // 0xf0
    "eth",
    "ntilde",
    "ograve",
    "oacute",
    "ocircumflex",
    "otilde",
    "odieresis",
    "divide",
    "oslash",
    "ugrave",
    "uacute",
    "ucircumflex",
    "udieresis",
    "yacute",
    "thorn",
    "ydieresis",
};
