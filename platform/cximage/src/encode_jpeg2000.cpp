// JPEG 2000 (JP2 file or bare codestream) through OpenJPEG, one quality layer at the rate
// quality / 100 of the uncompressed size; the colour only.
#include "encoders_p.h"

#include "cximage/OpenJpegHandles.h"

namespace cximage {
namespace {

// A short write is reported as -1, OpenJPEG's mark of failure, not as the smaller count.
OPJ_SIZE_T WriteToStream(void* data, OPJ_SIZE_T size, void* user) {
  return fwrite(data, 1, size, static_cast<FILE*>(user)) == size ? size : OPJ_SIZE_T(-1);
}

// For a JP2 file OpenJPEG skips room for a box header and seeks back to fill it in, so the stream
// has to be seekable.
OPJ_OFF_T SkipForward(OPJ_OFF_T count, void* user) {
  return fseek(static_cast<FILE*>(user), long(count), SEEK_CUR) == 0 ? count : -1;
}

OPJ_BOOL SeekTo(OPJ_OFF_T position, void* user) {
  return fseek(static_cast<FILE*>(user), long(position), SEEK_SET) == 0;
}

void Quiet(const char*, void*) {}

}  // namespace

bool EncodeJpeg2000(const CxRaster& r, FILE* out, bool codestream, int quality,
                    std::string& error) {
  // Set in advance so that each early return carries it; success clears it at the end.
  error = "JPEG 2000 encoder error";
  const int components = r.grey ? 1 : 3;
  opj_image_cmptparm_t parameters[3] = {};
  for (int c = 0; c < components; ++c) {
    parameters[c].dx = parameters[c].dy = 1;
    parameters[c].w = r.width;
    parameters[c].h = r.height;
    parameters[c].prec = 8;
    parameters[c].sgnd = 0;
  }
  OpenJpegImage image(
      opj_image_create(OPJ_UINT32(components), parameters, r.grey ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
  if (!image) return false;
  image->x1 = r.width;
  image->y1 = r.height;
  // Splits the interleaved samples into one plane per component. A grey picture takes red alone,
  // as its three samples are equal.
  for (size_t i = 0; i < size_t(r.width) * r.height; ++i)
    for (int c = 0; c < components; ++c) image->comps[c].data[i] = r.rgb[i * 3 + c];

  opj_cparameters_t settings;
  opj_set_default_encoder_parameters(&settings);
  settings.tcp_numlayers = 1;
  settings.tcp_rates[0] = 100.0f / float(quality);  // a compression ratio: rate 0.9 -> 1.11
  // Makes the encoder allocate by the rate above; quality 50, for instance, asks for a ratio of 2.
  settings.cp_disto_alloc = 1;
  // The colour transform works across three components, so grey goes without it.
  settings.tcp_mct = components == 3 ? 1 : 0;
  // Each further resolution halves the picture, and the smallest must keep at least one pixel each
  // way. A width of 20 with 6 resolutions gives 20 >> 5 = 0, so the count drops to 5, where 20 >>
  // 4 = 1.
  while (settings.numresolution > 1 &&
         ((r.width >> (settings.numresolution - 1)) == 0 ||
          (r.height >> (settings.numresolution - 1)) == 0))
    --settings.numresolution;

  OpenJpegCodec codec(
      opj_create_compress(codestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
  if (!codec) return false;
  opj_set_error_handler(codec.get(), Quiet, nullptr);
  opj_set_warning_handler(codec.get(), Quiet, nullptr);
  opj_set_info_handler(codec.get(), Quiet, nullptr);
  if (!opj_setup_encoder(codec.get(), &settings, image.get())) return false;
  OpenJpegStream stream(opj_stream_create(1 << 16, OPJ_FALSE));
  if (!stream) return false;
  // Without a free function, destroying the OpenJPEG stream leaves the caller's FILE open.
  opj_stream_set_user_data(stream.get(), out, nullptr);
  opj_stream_set_write_function(stream.get(), WriteToStream);
  opj_stream_set_skip_function(stream.get(), SkipForward);
  opj_stream_set_seek_function(stream.get(), SeekTo);
  // The three steps depend on this order, and the first failure skips the rest.
  if (!opj_start_compress(codec.get(), image.get(), stream.get()) ||
      !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get()))
    return false;
  stream.reset();
  if (fflush(out) != 0) return false;
  error.clear();
  return true;
}

}  // namespace cximage
