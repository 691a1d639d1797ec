#include "JpegCutOff.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

namespace NSLumaview {

namespace {

// libjpeg's error manager: a fatal error ends the decoding through longjmp, and the row being
// decoded when the picture data ran short is kept. The file's end alone is no sign: libjpeg
// reads ahead, and a file that only lacks its end marker holds every row.
struct Decoder {
  jpeg_error_mgr errors;
  std::jmp_buf failed;
  bool fileEnded = false;
  bool endedEarly = false;
  JDIMENSION rowAtEnd = 0;
};

[[noreturn]] void Fail(j_common_ptr info) {
  std::longjmp(reinterpret_cast<Decoder*>(info->err)->failed, 1);
}

void Note(j_common_ptr info, int level) {
  auto* decoder = reinterpret_cast<Decoder*>(info->err);
  if (level >= 0) return;
  if (info->err->msg_code == JWRN_JPEG_EOF) decoder->fileEnded = true;
  // Picture data wanted after the end of the file.
  if (info->err->msg_code == JWRN_HIT_MARKER && decoder->fileEnded && !decoder->endedEarly) {
    decoder->endedEarly = true;
    decoder->rowAtEnd = reinterpret_cast<j_decompress_ptr>(info)->output_scanline;
  }
}

bool EndsWithEndMarker(const QByteArray& bytes) {
  return bytes.size() >= 2 && bytes.endsWith(QByteArray("\xFF\xD9", 2));
}

// Decodes at an eighth of the size into one row of libjpeg's own memory (nothing of ours
// lives across the jump back from an error); fills `decoder`. False when libjpeg refuses the
// file (Qt has shown it or said why, so that is not this check's business).
bool DecodeToTheEnd(const QByteArray& bytes, jpeg_decompress_struct& info, Decoder& decoder) {
  if (setjmp(decoder.failed)) return false;
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
               static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
  info.scale_num = 1;
  info.scale_denom = 8;
  info.out_color_space = JCS_GRAYSCALE;
  jpeg_start_decompress(&info);
  JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                             info.output_width * info.output_components, 1);
  while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, row, 1);
  jpeg_finish_decompress(&info);
  return true;
}

}  // namespace

QString JpegCutOffProblem(const QByteArray& bytes) {
  if (EndsWithEndMarker(bytes)) return QString();
  jpeg_decompress_struct info{};
  Decoder decoder{};
  info.err = jpeg_std_error(&decoder.errors);
  decoder.errors.error_exit = Fail;
  decoder.errors.emit_message = Note;
  jpeg_create_decompress(&info);
  const bool decoded = DecodeToTheEnd(bytes, info, decoder);
  // Rows of the full picture: the decoded rows count at an eighth of the size.
  const JDIMENSION height = info.image_height, scale = info.scale_denom ? info.scale_denom : 1;
  const JDIMENSION rows = std::min<JDIMENSION>(height, decoder.rowAtEnd * scale);
  const bool progressive = info.progressive_mode;
  jpeg_destroy_decompress(&info);
  if (!decoded || !decoder.endedEarly) return QString();
  if (progressive || rows == 0)
    return QStringLiteral("the file is cut off before the end of its picture data");
  return QStringLiteral("the file is cut off after row %1 of %2").arg(rows).arg(height);
}

}  // namespace NSLumaview
