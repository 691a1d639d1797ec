// Data the benchmarks make for themselves: zlib-compressed bytes, a photo-like JPEG, and
// one-page PDFs around them.
#pragma once

#include <jpeglib.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "BenchPdf.h"

namespace benchdata {

// Allocates zlib's worst-case size up front so one call is enough, then trims the string to the
// length that compress2 writes back into `size`.
inline std::string zlibCompress(const std::string& data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size,
            reinterpret_cast<const Bytef*>(data.data()), data.size(), 6);
  out.resize(size);
  return out;
}

// Photo-like RGB samples, top row first: smooth gradients with some noise and edges.
inline std::vector<unsigned char> photoPixels(int width, int height) {
  // The fixed seed gives the same pixels on every run, so timings compare like with like.
  std::mt19937 random(11);
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
      const int noise = static_cast<int>(random() % 24);
      // Near the right edge the sum can pass 255 and wraps: at width 1000, x = 999 gives 254, and
      // noise 23 makes 277, stored as 21. That leaves hard speckles in the gradient.
      p[0] = static_cast<unsigned char>((x * 255 / width + noise) & 0xff);
      p[1] = static_cast<unsigned char>((y * 255 / height + noise) & 0xff);
      // A checkerboard of 40-pixel squares supplies the edges; its peak, 200 + 23 = 223, needs no
      // mask.
      p[2] = static_cast<unsigned char>(((x / 40 + y / 40) % 2 ? 200 : 40) + noise);
    }
  }
  return pixels;
}

// The photo-like image as a JPEG.
inline std::string jpegImage(int width, int height, bool progressive) {
  std::vector<unsigned char> pixels = photoPixels(width, height);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  // Must precede jpeg_create_compress, which already reports errors through it. The standard
  // handler exits the process on a fatal error.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Given a null buffer, libjpeg allocates and grows its own, which the caller must free.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // Reads in_color_space, and resets quality and scan script, so it has to stay between those
  // settings.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 85, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = &pixels[static_cast<size_t>(cinfo.next_scanline) * width * 3];
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // Buffer and size are final only after jpeg_finish_compress; jpeg_destroy_compress does not
  // release the buffer.
  std::string out(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

// A one-page PDF: `objects` are numbered from 4 (1 catalog, 2 pages, 3 the page, whose
// content stream is the first of them).
inline std::string OnePagePdf(const std::string& mediaBox, const std::string& resources,
                              const std::vector<std::string>& objects) {
  // ClassicPdf numbers objects by position, so these three must stay first and in this order for
  // the references to hold.
  std::vector<std::string> all = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox +
          "] /Contents 4 0 R /Resources << " + resources + " >> >>"};
  all.insert(all.end(), objects.begin(), objects.end());
  return ClassicPdf(all);
}

// `dict` comes without its angle brackets. /Length counts `data` alone, not the newline before
// endstream.
inline std::string StreamObject(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

}  // namespace benchdata
