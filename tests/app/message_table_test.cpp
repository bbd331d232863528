// Every text the core can show is in the one message table, and every entry
// of that table has its English translation: a text added to the core
// without its English makes this test fail.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/ui_language.h"

namespace km {
namespace {

bool HasJapanese(const QString& text) {
  static const QRegularExpression japanese(
      QStringLiteral("[\\x{3000}-\\x{30ff}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
  return text.contains(japanese);
}

// The string literals of one source file that hold Japanese text, outside
// comments, with the file and line for the report.
struct Literal {
  std::string where;
  QString text;
};
std::vector<Literal> JapaneseLiterals(const std::filesystem::path& file) {
  static const std::regex literal(R"re("((?:[^"\\]|\\.)*)")re");
  std::vector<Literal> found;
  std::ifstream in(file);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && (line.compare(first, 2, "//") == 0 || line[first] == '*')) continue;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), literal); it != std::sregex_iterator();
         ++it) {
      const QString text = QString::fromStdString((*it)[1]);
      if (HasJapanese(text)) found.push_back({file.string() + ":" + std::to_string(number), text});
    }
  }
  return found;
}

// One QCoreApplication for the translator, English installed.
class CoreTexts : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "message_table_test";
    static char* argv[] = {name, nullptr};
    app_ = new QCoreApplication(argc, argv);
    InstallUiLanguage(UiLanguage::English);
  }
  static void TearDownTestSuite() {
    InstallUiLanguage(UiLanguage::Japanese);
    delete app_;
    app_ = nullptr;
  }
  static QCoreApplication* app_;
};
QCoreApplication* CoreTexts::app_ = nullptr;

TEST_F(CoreTexts, EveryEntryHasItsEnglishWithTheSameParts) {
  ASSERT_GE(MessageTable().size(), 10u);
  static const QRegularExpression marker(QStringLiteral("%\\d"));
  for (const char* source : MessageTable()) {
    const QString japanese = QString::fromUtf8(source);
    const QString english = QCoreApplication::translate("Messages", source);
    EXPECT_TRUE(!english.isEmpty() && english != japanese && !HasJapanese(english))
        << source << " -> " << english.toStdString();
    // The varying parts survive: each %n of the source once in the English.
    for (auto it = marker.globalMatch(japanese); it.hasNext();) {
      const QString part = it.next().captured();
      EXPECT_EQ(english.count(part), 1) << source << " -> " << english.toStdString();
    }
    // And the message the core shows comes out in English, its parts kept.
    QString shown = japanese;
    shown.replace(QStringLiteral("%1"), QStringLiteral("/tmp/a.jpg")).replace(QStringLiteral("%2"), "why");
    const QString translated = TranslateMessage(shown.toStdString());
    EXPECT_FALSE(HasJapanese(translated)) << translated.toStdString();
  }
  for (const char* description : FilterDescriptionTable()) {
    const QString english = TranslateFilterDescription(QString::fromUtf8(description));
    EXPECT_FALSE(english.isEmpty() || HasJapanese(english)) << description << " -> " << english.toStdString();
  }
}

// The core's folders (below the windows): each Japanese literal is a whole
// entry of a table or a piece of one that the code joins with the varying
// parts ("設定ファイル '" + path + "' を開けません: " + reason); a dialog
// filter's descriptions ("画像ファイル|*.jpg;*.bmp|...") are each an entry.
TEST_F(CoreTexts, EveryJapaneseTextOfTheCoreIsInTheTable) {
  const std::filesystem::path root(KELMORPH_SOURCE_DIR);
  std::vector<QString> entries;
  for (const char* text : MessageTable()) entries.push_back(QString::fromUtf8(text));
  for (const char* text : FilterDescriptionTable()) entries.push_back(QString::fromUtf8(text));
  int checked = 0;
  for (const char* folder : {"common", "image_io", "calib", "frames", "scan", "export", "render", "app"}) {
    for (const auto& entry : std::filesystem::directory_iterator(root / folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".cpp" && extension != ".h") continue;
      if (entry.path().filename() == "ui_language.cpp") continue;  // the table itself
      for (const Literal& literal : JapaneseLiterals(entry.path())) {
        for (const QString& piece : literal.text.split('|')) {
          if (!HasJapanese(piece)) continue;
          ++checked;
          const bool known = std::any_of(entries.begin(), entries.end(),
                                         [&piece](const QString& e) { return e.contains(piece); });
          EXPECT_TRUE(known) << literal.where << ": \"" << piece.toStdString()
                             << "\" is in no entry of the message table (app/ui_language.cpp)";
        }
      }
    }
  }
  EXPECT_GE(checked, 15);
}

}  // namespace
}  // namespace km
