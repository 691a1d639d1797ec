/*
 * Holds tables that turn a one-byte character code into a glyph name by plain indexing,
 * table[code]. Nothing runs here: a row's position is its whole meaning, so adding or dropping a
 * row shifts the codes after it, and a row too few still compiles because the language fills the
 * tail with null. Including the header gives these const arrays external linkage, which a const
 * array at namespace scope otherwise lacks. The tables disagree about the same code, so a lookup
 * has to use the one the font's encoding calls for: 213 is quoteright in macRomanEncodingNames but
 * Otilde in winAnsiEncodingNames.
 */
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

// Rows carry no code of their own here: a code is the hex marker above the group plus the row's
// place in it, counted from 0. Under 0x80, florin is at place 3, so its code is 0x83, or 131. Each
// group after the first must keep exactly sixteen rows, or the later markers become wrong. From 32
// up no entry is null, so only codes 0 to 31 need a null check. Names repeat, so going from name
// to code is ambiguous: bullet stands at 149 as well as at the filler codes, and a scan from 0
// upward meets it first at 127.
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

// Null entries lie between named ones here, for example at 60, 62 and 64 to 67, so a reader must
// test each entry and cannot stop at the first null after the space. Small capitals sit at the
// codes of the ASCII lower-case letters: 97 gives Asmall and 122 gives Zsmall. Old-style figures
// keep the ASCII digit codes 48 to 57, but superior and inferior figures follow no such rule.
// Superior one to seven run from 218 to 224, yet eight is at 161, nine at 225 and zero at 226, so
// a code cannot be computed from the digit and has to be looked up.
const char* const macExpertEncodingNames[256] = {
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
    "exclamsmall",  // 33
    "Hungarumlautsmall",  // 34
    "centoldstyle",  // 35
    "dollaroldstyle",  // 36
    "dollarsuperior",  // 37
    "ampersandsmall",  // 38
    "Acutesmall",  // 39
    "parenleftsuperior",  // 40
    "parenrightsuperior",  // 41
    "twodotenleader",  // 42
    "onedotenleader",  // 43
    "comma",  // 44
    "hyphen",  // 45
    "period",  // 46
    "fraction",  // 47
    "zerooldstyle",  // 48
    "oneoldstyle",  // 49
    "twooldstyle",  // 50
    "threeoldstyle",  // 51
    "fouroldstyle",  // 52
    "fiveoldstyle",  // 53
    "sixoldstyle",  // 54
    "sevenoldstyle",  // 55
    "eightoldstyle",  // 56
    "nineoldstyle",  // 57
    "colon",  // 58
    "semicolon",  // 59
    nullptr,  // 60
    "threequartersemdash",  // 61
    nullptr,  // 62
    "questionsmall",  // 63
    nullptr,  // 64
    nullptr,  // 65
    nullptr,  // 66
    nullptr,  // 67
    "Ethsmall",  // 68
    nullptr,  // 69
    nullptr,  // 70
    "onequarter",  // 71
    "onehalf",  // 72
    "threequarters",  // 73
    "oneeighth",  // 74
    "threeeighths",  // 75
    "fiveeighths",  // 76
    "seveneighths",  // 77
    "onethird",  // 78
    "twothirds",  // 79
    nullptr,  // 80
    nullptr,  // 81
    nullptr,  // 82
    nullptr,  // 83
    nullptr,  // 84
    nullptr,  // 85
    "ff",  // 86
    "fi",  // 87
    "fl",  // 88
    "ffi",  // 89
    "ffl",  // 90
    "parenleftinferior",  // 91
    nullptr,  // 92
    "parenrightinferior",  // 93
    "Circumflexsmall",  // 94
    "hypheninferior",  // 95
    "Gravesmall",  // 96
    "Asmall",  // 97
    "Bsmall",  // 98
    "Csmall",  // 99
    "Dsmall",  // 100
    "Esmall",  // 101
    "Fsmall",  // 102
    "Gsmall",  // 103
    "Hsmall",  // 104
    "Ismall",  // 105
    "Jsmall",  // 106
    "Ksmall",  // 107
    "Lsmall",  // 108
    "Msmall",  // 109
    "Nsmall",  // 110
    "Osmall",  // 111
    "Psmall",  // 112
    "Qsmall",  // 113
    "Rsmall",  // 114
    "Ssmall",  // 115
    "Tsmall",  // 116
    "Usmall",  // 117
    "Vsmall",  // 118
    "Wsmall",  // 119
    "Xsmall",  // 120
    "Ysmall",  // 121
    "Zsmall",  // 122
    "colonmonetary",  // 123
    "onefitted",  // 124
    "rupiah",  // 125
    "Tildesmall",  // 126
    nullptr,  // 127
    nullptr,  // 128
    "asuperior",  // 129
    "centsuperior",  // 130
    nullptr,  // 131
    nullptr,  // 132
    nullptr,  // 133
    nullptr,  // 134
    "Aacutesmall",  // 135
    "Agravesmall",  // 136
    "Acircumflexsmall",  // 137
    "Adieresissmall",  // 138
    "Atildesmall",  // 139
    "Aringsmall",  // 140
    "Ccedillasmall",  // 141
    "Eacutesmall",  // 142
    "Egravesmall",  // 143
    "Ecircumflexsmall",  // 144
    "Edieresissmall",  // 145
    "Iacutesmall",  // 146
    "Igravesmall",  // 147
    "Icircumflexsmall",  // 148
    "Idieresissmall",  // 149
    "Ntildesmall",  // 150
    "Oacutesmall",  // 151
    "Ogravesmall",  // 152
    "Ocircumflexsmall",  // 153
    "Odieresissmall",  // 154
    "Otildesmall",  // 155
    "Uacutesmall",  // 156
    "Ugravesmall",  // 157
    "Ucircumflexsmall",  // 158
    "Udieresissmall",  // 159
    nullptr,  // 160
    "eightsuperior",  // 161
    "fourinferior",  // 162
    "threeinferior",  // 163
    "sixinferior",  // 164
    "eightinferior",  // 165
    "seveninferior",  // 166
    "Scaronsmall",  // 167
    nullptr,  // 168
    "centinferior",  // 169
    "twoinferior",  // 170
    nullptr,  // 171
    "Dieresissmall",  // 172
    nullptr,  // 173
    "Caronsmall",  // 174
    "osuperior",  // 175
    "fiveinferior",  // 176
    nullptr,  // 177
    "commainferior",  // 178
    "periodinferior",  // 179
    "Yacutesmall",  // 180
    nullptr,  // 181
    "dollarinferior",  // 182
    nullptr,  // 183
    nullptr,  // 184
    "Thornsmall",  // 185
    nullptr,  // 186
    "nineinferior",  // 187
    "zeroinferior",  // 188
    "Zcaronsmall",  // 189
    "AEsmall",  // 190
    "Oslashsmall",  // 191
    "questiondownsmall",  // 192
    "oneinferior",  // 193
    "Lslashsmall",  // 194
    nullptr,  // 195
    nullptr,  // 196
    nullptr,  // 197
    nullptr,  // 198
    nullptr,  // 199
    nullptr,  // 200
    "Cedillasmall",  // 201
    nullptr,  // 202
    nullptr,  // 203
    nullptr,  // 204
    nullptr,  // 205
    nullptr,  // 206
    "OEsmall",  // 207
    "figuredash",  // 208
    "hyphensuperior",  // 209
    nullptr,  // 210
    nullptr,  // 211
    nullptr,  // 212
    nullptr,  // 213
    "exclamdownsmall",  // 214
    nullptr,  // 215
    "Ydieresissmall",  // 216
    nullptr,  // 217
    "onesuperior",  // 218
    "twosuperior",  // 219
    "threesuperior",  // 220
    "foursuperior",  // 221
    "fivesuperior",  // 222
    "sixsuperior",  // 223
    "sevensuperior",  // 224
    "ninesuperior",  // 225
    "zerosuperior",  // 226
    nullptr,  // 227
    "esuperior",  // 228
    "rsuperior",  // 229
    "tsuperior",  // 230
    nullptr,  // 231
    nullptr,  // 232
    "isuperior",  // 233
    "ssuperior",  // 234
    "dsuperior",  // 235
    nullptr,  // 236
    nullptr,  // 237
    nullptr,  // 238
    nullptr,  // 239
    nullptr,  // 240
    "lsuperior",  // 241
    "Ogoneksmall",  // 242
    "Brevesmall",  // 243
    "Macronsmall",  // 244
    "bsuperior",  // 245
    "nsuperior",  // 246
    "msuperior",  // 247
    "commasuperior",  // 248
    "periodsuperior",  // 249
    "Dotaccentsmall",  // 250
    "Ringsmall",  // 251
    nullptr,  // 252
    nullptr,  // 253
    nullptr,  // 254
    nullptr,  // 255
};

// Much of the range 32 to 126 agrees with macExpertEncodingNames, which makes a mix-up of the two
// easy to miss. They part at single codes such as 95, hyphensuperior here but hypheninferior
// there, and widely above 126. Figures are regular in this table: superior digit d is at 200 + d
// and inferior digit d at 210 + d, so superior eight is 208 and inferior eight 218. Codes 224 to
// 255 hold the small-capital forms of the letters winAnsiEncodingNames has at the same codes, 233
// being Eacutesmall against eacute, except 247, which is OEsmall here and divide there.
const char* const cffExpertEncodingNames[256] = {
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
    "exclamsmall",  // 33
    "Hungarumlautsmall",  // 34
    nullptr,  // 35
    "dollaroldstyle",  // 36
    "dollarsuperior",  // 37
    "ampersandsmall",  // 38
    "Acutesmall",  // 39
    "parenleftsuperior",  // 40
    "parenrightsuperior",  // 41
    "twodotenleader",  // 42
    "onedotenleader",  // 43
    "comma",  // 44
    "hyphen",  // 45
    "period",  // 46
    "fraction",  // 47
    "zerooldstyle",  // 48
    "oneoldstyle",  // 49
    "twooldstyle",  // 50
    "threeoldstyle",  // 51
    "fouroldstyle",  // 52
    "fiveoldstyle",  // 53
    "sixoldstyle",  // 54
    "sevenoldstyle",  // 55
    "eightoldstyle",  // 56
    "nineoldstyle",  // 57
    "colon",  // 58
    "semicolon",  // 59
    "commasuperior",  // 60
    "threequartersemdash",  // 61
    "periodsuperior",  // 62
    "questionsmall",  // 63
    nullptr,  // 64
    "asuperior",  // 65
    "bsuperior",  // 66
    "centsuperior",  // 67
    "dsuperior",  // 68
    "esuperior",  // 69
    nullptr,  // 70
    nullptr,  // 71
    nullptr,  // 72
    "isuperior",  // 73
    nullptr,  // 74
    nullptr,  // 75
    "lsuperior",  // 76
    "msuperior",  // 77
    "nsuperior",  // 78
    "osuperior",  // 79
    nullptr,  // 80
    nullptr,  // 81
    "rsuperior",  // 82
    "ssuperior",  // 83
    "tsuperior",  // 84
    nullptr,  // 85
    "ff",  // 86
    "fi",  // 87
    "fl",  // 88
    "ffi",  // 89
    "ffl",  // 90
    "parenleftinferior",  // 91
    nullptr,  // 92
    "parenrightinferior",  // 93
    "Circumflexsmall",  // 94
    "hyphensuperior",  // 95
    "Gravesmall",  // 96
    "Asmall",  // 97
    "Bsmall",  // 98
    "Csmall",  // 99
    "Dsmall",  // 100
    "Esmall",  // 101
    "Fsmall",  // 102
    "Gsmall",  // 103
    "Hsmall",  // 104
    "Ismall",  // 105
    "Jsmall",  // 106
    "Ksmall",  // 107
    "Lsmall",  // 108
    "Msmall",  // 109
    "Nsmall",  // 110
    "Osmall",  // 111
    "Psmall",  // 112
    "Qsmall",  // 113
    "Rsmall",  // 114
    "Ssmall",  // 115
    "Tsmall",  // 116
    "Usmall",  // 117
    "Vsmall",  // 118
    "Wsmall",  // 119
    "Xsmall",  // 120
    "Ysmall",  // 121
    "Zsmall",  // 122
    "colonmonetary",  // 123
    "onefitted",  // 124
    "rupiah",  // 125
    "Tildesmall",  // 126
    nullptr,  // 127
    nullptr,  // 128
    nullptr,  // 129
    nullptr,  // 130
    nullptr,  // 131
    nullptr,  // 132
    nullptr,  // 133
    nullptr,  // 134
    nullptr,  // 135
    nullptr,  // 136
    nullptr,  // 137
    nullptr,  // 138
    nullptr,  // 139
    nullptr,  // 140
    nullptr,  // 141
    nullptr,  // 142
    nullptr,  // 143
    nullptr,  // 144
    nullptr,  // 145
    nullptr,  // 146
    nullptr,  // 147
    nullptr,  // 148
    nullptr,  // 149
    nullptr,  // 150
    nullptr,  // 151
    nullptr,  // 152
    nullptr,  // 153
    nullptr,  // 154
    nullptr,  // 155
    nullptr,  // 156
    nullptr,  // 157
    nullptr,  // 158
    nullptr,  // 159
    nullptr,  // 160
    "exclamdownsmall",  // 161
    "centoldstyle",  // 162
    "Lslashsmall",  // 163
    nullptr,  // 164
    nullptr,  // 165
    "Scaronsmall",  // 166
    "Zcaronsmall",  // 167
    "Dieresissmall",  // 168
    "Brevesmall",  // 169
    "Caronsmall",  // 170
    nullptr,  // 171
    "Dotaccentsmall",  // 172
    nullptr,  // 173
    nullptr,  // 174
    "Macronsmall",  // 175
    nullptr,  // 176
    nullptr,  // 177
    "figuredash",  // 178
    "hypheninferior",  // 179
    nullptr,  // 180
    nullptr,  // 181
    "Ogoneksmall",  // 182
    "Ringsmall",  // 183
    "Cedillasmall",  // 184
    nullptr,  // 185
    nullptr,  // 186
    nullptr,  // 187
    "onequarter",  // 188
    "onehalf",  // 189
    "threequarters",  // 190
    "questiondownsmall",  // 191
    "oneeighth",  // 192
    "threeeighths",  // 193
    "fiveeighths",  // 194
    "seveneighths",  // 195
    "onethird",  // 196
    "twothirds",  // 197
    nullptr,  // 198
    nullptr,  // 199
    "zerosuperior",  // 200
    "onesuperior",  // 201
    "twosuperior",  // 202
    "threesuperior",  // 203
    "foursuperior",  // 204
    "fivesuperior",  // 205
    "sixsuperior",  // 206
    "sevensuperior",  // 207
    "eightsuperior",  // 208
    "ninesuperior",  // 209
    "zeroinferior",  // 210
    "oneinferior",  // 211
    "twoinferior",  // 212
    "threeinferior",  // 213
    "fourinferior",  // 214
    "fiveinferior",  // 215
    "sixinferior",  // 216
    "seveninferior",  // 217
    "eightinferior",  // 218
    "nineinferior",  // 219
    "centinferior",  // 220
    "dollarinferior",  // 221
    "periodinferior",  // 222
    "commainferior",  // 223
    "Agravesmall",  // 224
    "Aacutesmall",  // 225
    "Acircumflexsmall",  // 226
    "Atildesmall",  // 227
    "Adieresissmall",  // 228
    "Aringsmall",  // 229
    "AEsmall",  // 230
    "Ccedillasmall",  // 231
    "Egravesmall",  // 232
    "Eacutesmall",  // 233
    "Ecircumflexsmall",  // 234
    "Edieresissmall",  // 235
    "Igravesmall",  // 236
    "Iacutesmall",  // 237
    "Icircumflexsmall",  // 238
    "Idieresissmall",  // 239
    "Ethsmall",  // 240
    "Ntildesmall",  // 241
    "Ogravesmall",  // 242
    "Oacutesmall",  // 243
    "Ocircumflexsmall",  // 244
    "Otildesmall",  // 245
    "Odieresissmall",  // 246
    "OEsmall",  // 247
    "Oslashsmall",  // 248
    "Ugravesmall",  // 249
    "Uacutesmall",  // 250
    "Ucircumflexsmall",  // 251
    "Udieresissmall",  // 252
    "Yacutesmall",  // 253
    "Thornsmall",  // 254
    "Ydieresissmall",  // 255
};
