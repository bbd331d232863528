// kelmorph-batch render: a shaded picture of a saved model, drawn by the
// 3D window's renderer.

#include <QCommandLineParser>
#include <cstdio>
#include <string>

#include "render/mesh_files.h"
#include "render/model_picture.h"
#include "tools/batch/batch_support.h"
#include "tools/batch/commands.h"

namespace km::batch {
namespace {

// The whole help text: printed for --help and passed to UsageError with each usage error, since
// the parser itself gets no description.
const char* kRenderUsage =
    "usage: kelmorph-batch render MODEL -o PICTURE.png [--size WxH] [--view front|side|top|iso] [--points]\n"
    "Reads MODEL (.ply, .stl, .obj, .glb, .3mf or .wrl, as SAVE writes them) and\n"
    "writes a PNG picture of it as the 3D window shows it: the faces shaded with their normals,\n"
    "or with --points the vertices as points. The view looks from the front (+Z),\n"
    "the side (+X), the top (+Y) or diagonally (iso, the default), +Y up, the model\n"
    "fitted into the picture. --size defaults to 800x600 (at most 16384 a side).\n"
    "With -o - the picture goes to standard output and the summary to standard error.\n"
    "A failure exits with status 2.\n";

}  // namespace

// Parses the size and view texts into options; an empty text leaves that field at its default. The
// scan command reuses it and cuts the leading "the " from the error, so "the size must be..."
// becomes "--preview-size must be...".
bool ParsePictureOptions(const QString& size, const QString& view, PictureOptions& options,
                         std::string& error) {
  if (!size.isEmpty()) {
    const auto parsed = ParseSizeArg(size);
    // A malformed size and a side over kMaxPictureSide get the same message, so 20000x100 is
    // refused like "abc".
    if (!parsed || parsed->first > kMaxPictureSide || parsed->second > kMaxPictureSide) {
      error = "the size must be WxH, each from 1 to " + std::to_string(kMaxPictureSide);
      return false;
    }
    options.width = parsed->first;
    options.height = parsed->second;
  }
  // The view is lowercased first, so "ISO" or "Front" are accepted as well.
  if (!view.isEmpty() && !ParseViewDirection(view.toLower().toStdString().c_str(), options.direction)) {
    error = "the view must be front, side, top or iso";
    return false;
  }
  return true;
}

int RenderCommand(const QStringList& args) {
  QCommandLineParser parser;
  // Lets a single-dash word such as -size or -output read as the long option, instead of as a
  // group of one-letter options.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption outputOption({"o", "output"}, "Picture to write (PNG).", "PICTURE.png");
  const QCommandLineOption sizeOption("size", "Picture size.", "WxH");
  const QCommandLineOption viewOption("view", "Direction of the view.", "VIEW");
  const QCommandLineOption pointsOption("points", "Draw the vertices as points.");
  // Declared here rather than with addHelpOption so that --help prints kRenderUsage.
  const QCommandLineOption helpOption({"h", "help"}, "Show this help.");
  parser.addOptions({outputOption, sizeOption, viewOption, pointsOption, helpOption});
  const QString usage = QString::fromUtf8(kRenderUsage);

  if (!parser.parse(args)) return UsageError(usage, parser.errorText().toStdString());
  if (parser.isSet(helpOption)) {
    std::fputs(kRenderUsage, stdout);
    return 0;
  }
  const QStringList positional = parser.positionalArguments();
  if (positional.size() != 1)
    return UsageError(usage, positional.isEmpty() ? "MODEL is required" : "one MODEL only");
  // The parser accepts a repeated option and value() would quietly take the last one, so repeats
  // are refused here. --points is left out because it takes no value.
  for (const auto* option : {&outputOption, &sizeOption, &viewOption})
    if (parser.values(*option).size() > 1)
      return UsageError(usage, "--" + option->names().last().toStdString() + " given more than once");
  if (!parser.isSet(outputOption)) return UsageError(usage, "-o PICTURE.png is required");
  PictureOptions options;
  std::string error;
  if (!ParsePictureOptions(parser.value(sizeOption), parser.value(viewOption), options, error))
    return UsageError(usage, error);
  options.points = parser.isSet(pointsOption);

  const std::string model = PathArg(positional.first());
  const ModelMesh mesh = ReadMeshFile(model);
  const std::string output = PathArg(parser.value(outputOption));
  // No faces is only worth a warning when nothing will be drawn: with --points and at least one
  // vertex the picture still shows points.
  if (mesh.triangles.empty() && !(options.points && !mesh.positions.empty()))
    std::fprintf(stderr, "kelmorph-batch: warning: %s holds no faces; the picture is empty\n", model.c_str());
  SavePicturePng(RenderModelPicture(mesh, options), output);
  // Standard output carries the picture when it is "-"; the summary goes aside.
  std::fflush(stdout);
  // Reports the size that was asked for (800x600 by default), not one read back from the file.
  std::fprintf(output == "-" ? stderr : stdout, "vertices: %zu faces: %zu picture: %s %dx%d\n",
               mesh.positions.size(), mesh.triangles.size(), output.c_str(), options.width, options.height);
  return 0;
}

}  // namespace km::batch
