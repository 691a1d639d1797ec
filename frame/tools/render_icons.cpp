// Build tool: renders the SVG pictures of a resource set into the PNG forms the icon
// buttons use (name.png at the SVG's own size, name-2x.png at twice that) or, for the
// window icons, into a Windows icon of 32 x 32 pixels.
//   kel_render_icons OUTDIR [--ico] FILE.svg ...
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

bool Render(const QString& svg, const QSize& size, const QString& target, const char* format) {
  QSvgRenderer renderer(svg);
  if (!renderer.isValid()) return false;
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter);
  painter.end();
  return image.save(target, format);
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: kel_render_icons OUTDIR [--ico] FILE.svg ...\n");
    return 2;
  }
  const QString out = args[1];
  bool ico = false;
  for (int i = 2; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--ico")) {
      ico = true;
      continue;
    }
    const QString name = QFileInfo(args[i]).completeBaseName();
    const QSize size = QSvgRenderer(args[i]).defaultSize();
    const bool ok = ico ? Render(args[i], QSize(32, 32), out + "/" + name + ".ico", "ico")
                        : Render(args[i], size, out + "/" + name + ".png", "png") &&
                              Render(args[i], size * 2, out + "/" + name + "-2x.png", "png");
    if (!ok) {
      std::fprintf(stderr, "kel_render_icons: cannot render %s\n", qPrintable(args[i]));
      return 1;
    }
  }
  return 0;
}
