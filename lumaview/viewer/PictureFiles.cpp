#include "PictureFiles.h"

#include "Jpeg2000Picture.h"
#include "JpegCutOff.h"
#include "JpegTurn.h"

#include "pictor/BgraFrame.h"

#include <tessel/File.h>
#include <tessel/FileReplace.h>
#include <tessel/RegularFile.h>
#include <tessel/StringExt.h>

#include <QBuffer>
#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace NSLumaview {

const QStringList& PictureSuffixes() {
  static const QStringList suffixes = {"png", "jpg", "bmp", "jpeg", "tiff", "tif",
                                       "gif", "svg", "ico", "pnm",  "j2k",  "jp2"};
  return suffixes;
}

bool IsPictureSuffix(const QString& suffix) {
  return PictureSuffixes().contains(suffix.toLower());
}

QStringList ListFolderPictures(const QString& folder) {
  QStringList filters;
  for (const QString& suffix : PictureSuffixes()) filters << "*." + suffix;
  const QDir dir(folder);
  QStringList paths;
  for (const QString& name :
       dir.entryList(filters, QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort))
    paths << QFileInfo(dir.absolutePath() + "/" + name).absoluteFilePath();
  // The C locale compares code points and ignores the numeric mode: sort as English then.
  QCollator collator(QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale());
  collator.setNumericMode(true);
  std::sort(paths.begin(), paths.end(),
            [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
  return paths;
}

namespace {

bool IsMirror(QImageIOHandler::Transformations transformation) {
  return bool(transformation & QImageIOHandler::TransformationMirror) !=
         bool(transformation & QImageIOHandler::TransformationFlip);
}

const char* const kTooLarge = "it is larger than the 256 MiB limit";

// The size a JPEG is decoded at to cover its fit into `fitInto`, in the stored orientation;
// invalid when it is read whole.
QSize ReducedSize(QImageReader& reader, const QSize& fitInto) {
  const QSize stored = reader.size();
  if (fitInto.isEmpty() || !stored.isValid() || reader.format() != "jpeg") return QSize();
  const bool quarter = reader.transformation() & QImageIOHandler::TransformationRotate90;
  const QSize box = quarter ? fitInto.transposed() : fitInto;
  if (stored.width() <= box.width() && stored.height() <= box.height()) return QSize();
  const double scale = std::min(double(box.width()) / stored.width(),
                                double(box.height()) / stored.height());
  // Rounded up, so that the fitted picture never shows fewer pixels than it covers.
  return QSize(std::max(1, int(std::ceil(stored.width() * scale))),
               std::max(1, int(std::ceil(stored.height() * scale))));
}

// Up to `most` bytes, in steps: QIODevice::read(n) makes room for all n bytes at once,
// whatever the file holds.
QByteArray ReadAtMost(QIODevice* device, qint64 most) {
  constexpr qint64 kStep = qint64(1) << 20;
  QByteArray bytes;
  while (bytes.size() < most) {
    const QByteArray step = device->read(std::min(kStep, most - bytes.size()));
    if (step.isEmpty()) break;
    bytes += step;
  }
  return bytes;
}

// Qt has no JPEG 2000 reader here: OpenJPEG decodes those files whole.
Picture ReadJpeg2000(QIODevice* device) {
  Picture picture;
  picture.format = QStringLiteral("jp2");
  const QByteArray bytes = ReadAtMost(device, kMaxPictureBytes + 1);
  const Jpeg2000Result decoded = DecodeJpeg2000(bytes, kMaxPictureBytes);
  if (bytes.size() > kMaxPictureBytes || decoded.tooLarge) {
    picture.problem = kTooLarge;
  } else if (decoded.image.isNull()) {
    picture.problem = decoded.problem;
  } else {
    picture.image = decoded.image;
    picture.fullSize = decoded.image.size();
  }
  return picture;
}

// Qt shows a JPEG whose file ends early with grey rows and no word: what is missing, or empty.
// Only a file that does not end with the end marker is read again.
QString CutOffProblem(QIODevice* device) {
  if (!device || device->isSequential() || device->size() > kMaxPictureBytes) return QString();
  const qint64 size = device->size();
  if (size >= 2 && device->seek(size - 2) && device->read(2) == QByteArray("\xFF\xD9", 2))
    return QString();
  if (!device->seek(0)) return QString();
  return JpegCutOffProblem(device->read(size));
}

Picture Read(QImageReader& reader, const QSize& fitInto = QSize()) {
  QIODevice* device = reader.device();
  if (device && !device->isOpen()) device->open(QIODevice::ReadOnly);
  if (device && device->isOpen() && IsJpeg2000(device->peek(12))) return ReadJpeg2000(device);
  reader.setAutoTransform(true);
  Picture picture;
  picture.format = QString::fromLatin1(reader.format());
  const QSize size = reader.size();
  // A declared size beyond the limit is refused before any sample is decoded; a size the
  // handler cannot tell beforehand is checked by Qt itself when it allocates.
  if (size.isValid() && qint64(size.width()) * size.height() * 4 > kMaxPictureBytes) {
    picture.problem = kTooLarge;
    return picture;
  }
  picture.mirrored = IsMirror(reader.transformation());
  const bool quarter = reader.transformation() & QImageIOHandler::TransformationRotate90;
  const QSize reduced = ReducedSize(reader, fitInto);
  if (reduced.isValid()) reader.setScaledSize(reduced);
  QImage image;
  if (!reader.read(&image) || image.isNull()) {
    picture.problem = QStringLiteral("it is not a picture, or it is damaged");
  } else if (qint64(image.width()) * image.height() * 4 > kMaxPictureBytes) {
    picture.problem = kTooLarge;
  } else {
    // A cut-off JPEG is not shown with the grey rows Qt made up for it.
    if (picture.format == "jpeg") picture.problem = CutOffProblem(device);
    if (picture.problem.isEmpty()) {
      picture.image = image;
      picture.fullSize = reduced.isValid() ? (quarter ? size.transposed() : size) : image.size();
    }
  }
  return picture;
}

}  // namespace

Picture ReadPicture(const QString& path) {
  return ReadPicture(path, QSize());
}

Picture ReadPicture(const QString& path, const QSize& fitInto) {
  const QFileInfo info(path);
  Picture picture;
  if (info.isDir())
    picture.problem = QStringLiteral("it is a folder");
  else if (!info.exists())
    picture.problem = QStringLiteral("there is no such file");
  if (!picture.problem.isEmpty()) return picture;
  // Read through the descriptor checked to be a regular file: a FIFO would block the open and
  // a device (/dev/zero) would read without end.
  const int descriptor =
      NSFile::OpenRegularFileDescriptor(QFile::encodeName(path).toStdString(), O_RDONLY);
  QFile file;
  if (descriptor < 0 || !file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    if (descriptor >= 0) ::close(descriptor);
    picture.problem = errno == EINVAL ? QStringLiteral("it is not a file but a pipe or a device")
                                      : QStringLiteral("it cannot be read");
    return picture;
  }
  QImageReader reader(&file);
  // Without a name the format comes from the content; the suffix serves when that names none.
  if (QImageReader::imageFormat(&file).isEmpty())
    reader.setFormat(QFileInfo(path).suffix().toLatin1().toLower());
  return Read(reader, fitInto);
}

Picture ReadPicture(QIODevice* device) {
  QImageReader reader(device);
  return Read(reader);
}

bool FileStamp::operator==(const FileStamp& other) const {
  return std::tie(device, inode, size, modifiedNs, changedNs) ==
         std::tie(other.device, other.inode, other.size, other.modifiedNs, other.changedNs);
}

FileStamp StampOf(const QString& path) {
  struct stat info {};
  if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
  const auto ns = [](const timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
  return {uint64_t(info.st_dev), uint64_t(info.st_ino), int64_t(info.st_size), ns(info.st_mtim),
          ns(info.st_ctim)};
}

QString ProblemMessage(const QString& path, const QString& problem) {
  return QStringLiteral("Cannot show \"%1\": %2.").arg(QFileInfo(path).fileName(), problem);
}

namespace {

bool WriteWithQt(const QImage& turned, const QString& path, const QString& format) {
  if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format.toLatin1()))
    return false;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format.toLatin1());
  if (!writer.write(turned)) return false;
  return NSFile::ReplaceFileContent(path.toStdWString(), bytes.constData(),
                                    size_t(bytes.size())) == NSFile::EFileReplace::Done;
}

bool WriteWithFrame(const QImage& turned, const QString& path) {
  const std::wstring lowered = path.toLower().toStdWString();
  const uint32_t number =
      GetFormatByExtension(NSStringExt::WideToUtf8(NSFile::GetFileExtention(lowered)));
  if (number == 0) return false;  // no writer of the file's own format: leave it as it is
  const QImage rgba = turned.convertToFormat(QImage::Format_RGBA8888);
  const int width = rgba.width(), height = rgba.height();
  auto* samples = new uint8_t[size_t(width) * height * 4];
  for (int y = 0; y < height; ++y) {
    const uchar* src = rgba.constScanLine(y);
    uint8_t* dst = samples + size_t(y) * width * 4;
    for (int x = 0; x < width; ++x, src += 4, dst += 4) {
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
      dst[3] = src[3];
    }
  }
  CBgraFrame frame;
  frame.put_Width(width);
  frame.put_Height(height);
  frame.put_Stride(4 * width);
  frame.put_Data(samples);
  return frame.SaveFile(path.toStdWString(), number);
}

}  // namespace

bool WriteTurnedPicture(const QImage& turned, const QString& path, const QString& format) {
  if (turned.isNull() || !QFileInfo(path).isWritable()) return false;
  // The drawing layer's JPEG 2000 encoder is lossy and writes no alpha: the file stays.
  if (format == QLatin1String("jp2")) return false;
  return WriteWithQt(turned, path, format) || WriteWithFrame(turned, path);
}

namespace {

// A PNG whose animation control chunk comes before its first picture data: an animated PNG,
// of which Qt reads only the default picture.
bool IsAnimatedPng(QIODevice& file) {
  if (file.read(8) != QByteArray("\x89PNG\r\n\x1A\n", 8)) return false;
  for (;;) {
    const QByteArray head = file.read(8);
    if (head.size() < 8) return false;
    const QByteArray type = head.mid(4);
    if (type == "acTL") return true;
    if (type == "IDAT" || type == "IEND") return false;
    const quint32 length = (quint32(uchar(head[0])) << 24) | (uchar(head[1]) << 16) |
                           (uchar(head[2]) << 8) | uchar(head[3]);
    if (!file.seek(file.pos() + qint64(length) + 4)) return false;  // data and CRC
  }
}

}  // namespace

QString WhatATurnWouldLose(const QString& path) {
  QImageReader reader(path);
  const int count = reader.imageCount();
  if (count > 1)
    return QStringLiteral("it holds %1 pictures (frames, pages or sizes) and only the one shown "
                          "would be written back").arg(count);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  if (reader.format() == "png" && IsAnimatedPng(file))
    return QStringLiteral("it is an animated PNG and only its first picture would be written back");
  if (reader.format() == "jpeg") {
    if (file.size() > kMaxPictureBytes)
      return QStringLiteral("it is too large to find the end of its picture");
    file.seek(0);
    const QByteArray bytes = file.readAll();
    const qsizetype end = JpegEnd(bytes);
    // Without a provable end, any bytes after the picture would be lost unseen.
    if (end < 0)
      return QStringLiteral(
          "where its picture ends cannot be told, so what follows it could be lost");
    if (end < bytes.size())
      return QStringLiteral("%1 bytes after its picture would not be written back")
          .arg(bytes.size() - end);
  }
  return QString();
}

bool TurnJpegFile(const QString& path, int degrees, bool mirrored) {
  const QFileInfo info(path);
  // Only a regular file is read: opening a FIFO would wait for a writer for ever.
  if (!info.isFile() || !info.isWritable() || info.size() > kMaxPictureBytes) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray turned = TurnJpeg(file.readAll(), degrees, mirrored);
  if (turned.isEmpty()) return false;
  return NSFile::ReplaceFileContent(path.toStdWString(), turned.constData(),
                                    size_t(turned.size())) == NSFile::EFileReplace::Done;
}

}  // namespace NSLumaview

uint32_t GetFormatByExtension(const std::string& extension) {
  static const std::map<std::string, uint32_t> numbers = {
      {"bmp", 1}, {"gif", 2},  {"jpeg", 3}, {"jpg", 3},  {"png", 4},  {"ico", 5},
      {"tiff", 6}, {"tif", 6}, {"tga", 7},  {"pcx", 8},  {"jp2", 11}, {"jpc", 12},
      {"pgx", 13}, {"pnm", 14}, {"mng", 17}, {"psd", 20}};
  const auto found = numbers.find(extension);
  return found == numbers.end() ? 0 : found->second;
}

bool MoveToRecycleBin(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile()) return false;
  // Qt puts the home trash into the user's data folder only when that folder exists.
  QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
  return QFile::moveToTrash(info.absoluteFilePath());
}
