// Owners of OpenJPEG's C handles (a stream, a codec, an image), each destroyed with its
// owner. OpenJPEG's stream and codec are both void pointers, so each has a deleter of its
// own and the owners are distinct types.
// Thread: the owner's. Failure: none; an owner may hold null.
#pragma once

#include <openjpeg.h>

#include <memory>

namespace cximage {

struct OpenJpegStreamFree {
  void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct OpenJpegCodecFree {
  void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct OpenJpegImageFree {
  void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

using OpenJpegStream = std::unique_ptr<opj_stream_t, OpenJpegStreamFree>;
using OpenJpegCodec = std::unique_ptr<opj_codec_t, OpenJpegCodecFree>;
using OpenJpegImage = std::unique_ptr<opj_image_t, OpenJpegImageFree>;

}  // namespace cximage
