// Glyph names of TeX's math fonts (Computer Modern symbol, italic and extension
// fonts and the AMS fonts) that the Adobe Glyph List lacks, with the code point
// each glyph shows. Written from the glyphs' shapes in the fonts' own encoding
// tables; only names with one unambiguous character are listed.
#include "core/GlyphNameTable.h"

const GlyphNameUnicode texMathGlyphNames[] = {
    {"angbracketleft", 0x27e8},   {"angbracketright", 0x27e9}, {"arrowbothv", 0x2195},
    {"arrowdblbothv", 0x21d5},    {"arrowleftbothalf", 0x21bd}, {"arrowlefttophalf", 0x21bc},
    {"arrownortheast", 0x2197},   {"arrownorthwest", 0x2196},  {"arrowrightbothalf", 0x21c1},
    {"arrowrighttophalf", 0x21c0}, {"arrowsoutheast", 0x2198}, {"arrowsouthwest", 0x2199},
    {"asteriskmath", 0x2217},     {"bardbl", 0x2016},          {"ceilingleft", 0x2308},
    {"ceilingright", 0x2309},     {"circlecopyrt", 0x20dd},    {"circledivide", 0x2298},
    {"circledot", 0x2299},        {"circleminus", 0x2296},     {"circlering", 0x229a},
    {"coproduct", 0x2210},        {"diamondmath", 0x22c4},     {"dotlessj", 0x0237},
    {"equivasymptotic", 0x224d},  {"flat", 0x266d},            {"floorleft", 0x230a},
    {"floorright", 0x230b},       {"follows", 0x227b},         {"followsequal", 0x2ab0},
    {"greatermuch", 0x226b},      {"intersectionsq", 0x2293},  {"latticetop", 0x22a4},
    {"lessmuch", 0x226a},         {"mapsto", 0x21a6},          {"minusplus", 0x2213},
    {"natural", 0x266e},          {"negationslash", 0x0338},   {"openbullet", 0x25e6},
    {"owner", 0x220b},            {"phi1", 0x03d5},            {"pi1", 0x03d6},
    {"precedes", 0x227a},         {"precedesequal", 0x2aaf},   {"prime", 0x2032},
    {"rho1", 0x03f1},             {"sharp", 0x266f},           {"sigma1", 0x03c2},
    {"similarequal", 0x2243},     {"slurabove", 0x2322},       {"slurbelow", 0x2323},
    {"star", 0x22c6},             {"subsetsqequal", 0x2291},   {"supersetsqequal", 0x2292},
    {"theta1", 0x03d1},           {"triangle", 0x25b3},        {"triangleinv", 0x25bd},
    {"turnstileleft", 0x22a2},    {"turnstileright", 0x22a3},  {"unionmulti", 0x228e},
    {"unionsq", 0x2294},          {"vector", 0x20d7},          {"wreathproduct", 0x2240},
};
const int texMathGlyphNameCount = sizeof texMathGlyphNames / sizeof texMathGlyphNames[0];
