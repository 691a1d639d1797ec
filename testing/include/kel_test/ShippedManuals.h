// The PDF manuals that the packages of scripts/deps/ install (base.txt, lectio-fonts.txt,
// lectio-parser.txt, lectio-settings.txt): the only machine documents the tests and the
// benches read, whatever else the machine has. Two are gzip-compressed as shipped.
#pragma once

namespace kel_test {

inline const char* const kShippedManuals[] = {
    "/usr/share/doc/libtasn1-doc/libtasn1.pdf",
    "/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf",
    "/usr/share/doc/fontconfig/fontconfig-user.pdf.gz",
    "/usr/share/doc/zlib1g-dev/crc-doc.1.0.pdf.gz",
    "/usr/share/doc/fonts-texgyre/qag-info.pdf",
    "/usr/share/doc/fonts-texgyre/qbk-info.pdf",
    "/usr/share/doc/fonts-texgyre/qcr-info.pdf",
    "/usr/share/doc/fonts-texgyre/qcs-info.pdf",
    "/usr/share/doc/fonts-texgyre/qhv-info.pdf",
    "/usr/share/doc/fonts-texgyre/qpl-info.pdf",
    "/usr/share/doc/fonts-texgyre/qtm-info.pdf",
    "/usr/share/doc/fonts-texgyre/qzc-info.pdf",
};

}  // namespace kel_test
