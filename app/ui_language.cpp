#include "app/ui_language.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

namespace km {
namespace {

// Every text the core can show the user (a message box, an error, a status
// text), each the exact text the core shows; %1 and %2 stand for the parts
// that vary (a typed text, a path, a reason). A new text of the core is one
// more line here and its English in the translation file; a test finds every
// Japanese text of the core's sources in this table and its English there.
// Two messages are long literals split in two on purpose.
// NOLINTBEGIN(bugprone-suspicious-missing-comma)
const char* const kMessages[] = {
    QT_TRANSLATE_NOOP("Messages", "'%1' は浮動小数点数ではありません"),
    QT_TRANSLATE_NOOP("Messages", "'%1' は整数ではありません"),
    QT_TRANSLATE_NOOP("Messages", "0 による浮動小数点数除算"),
    QT_TRANSLATE_NOOP("Messages", "不正な浮動小数点数演算命令"),
    QT_TRANSLATE_NOOP("Messages", "浮動小数点数のオーバーフロー"),
    QT_TRANSLATE_NOOP("Messages", "設定ファイル '%1' を保存できません: %2"),
    QT_TRANSLATE_NOOP("Messages", "設定ファイル '%1' を開けません: %2"),
    QT_TRANSLATE_NOOP("Messages", "基準体検出に失敗しました"),
    QT_TRANSLATE_NOOP("Messages", "Scan終了しました"),
    QT_TRANSLATE_NOOP("Messages", "出力形式が選択されていません"),
    QT_TRANSLATE_NOOP("Messages", "保存するデータがありません"),
    QT_TRANSLATE_NOOP("Messages", "フレーム '%1' を読み込めません"),
    QT_TRANSLATE_NOOP("Messages", "メモリが不足しているためフレームを読み込めません: %1"),
    QT_TRANSLATE_NOOP("Messages",
                      "校正の探索で当てはまる値が見つかりませんでした (誤差の二乗和がすべて 9999 以上): "
                      "基準点の実座標とその単位を確かめてください"),
    QT_TRANSLATE_NOOP("Messages",
                      "校正の当てはめが成り立ちません (f または h が 0、残差を計算できません): "
                      "基準点の実座標が互いに異なるか確かめてください"),
    QT_TRANSLATE_NOOP("Messages", "改行を含むファイル名は設定ファイルに保存できません: '%1'"),
    QT_TRANSLATE_NOOP("Messages", "背景フレーム '%1' を読み込めません"),
    QT_TRANSLATE_NOOP("Messages", "背景フレーム '%1' の大きさがフレームと異なります"),
    // The scanner board, the cameras and the capture.
    QT_TRANSLATE_NOOP("Messages", "%1 (%2 ボー) でスキャナーボードが応答しません"),
    QT_TRANSLATE_NOOP("Messages", "スキャナーボードが '%1' に応答しません"),
    QT_TRANSLATE_NOOP("Messages", "スキャナーボードが '%1' を拒否しました: %2"),
    QT_TRANSLATE_NOOP("Messages", "スキャナーボードが '%1' の途中で再起動しました"),
    QT_TRANSLATE_NOOP("Messages", "スキャナーボードが '%1' に読めないバイトを返しました"),
    QT_TRANSLATE_NOOP("Messages", "スキャナーボード %1 との接続が切れました"),
    QT_TRANSLATE_NOOP("Messages", "シリアルポート %1 を開けません: %2"),
    QT_TRANSLATE_NOOP("Messages", "カメラ %1 を開けません"),
    QT_TRANSLATE_NOOP("Messages", "カメラ %1 からフレームを取得できません"),
    QT_TRANSLATE_NOOP("Messages", "動画ファイル %1 を開けません"),
    QT_TRANSLATE_NOOP("Messages", "動画 '%1' に読めるフレームがありません"),
    QT_TRANSLATE_NOOP("Messages", "%1 は既にあります"),
    QT_TRANSLATE_NOOP("Messages", "%1 からこれ以上フレームを取得できません"),
    QT_TRANSLATE_NOOP("Messages", "動画とカメラのモジュール (libkelmorph_videoio.so) を読み込めません"),
    QT_TRANSLATE_NOOP("Messages", "校正ファイル '%1' を読めません: %2"),
    QT_TRANSLATE_NOOP("Messages", "写真 '%1' を読み込めません"),
    QT_TRANSLATE_NOOP("Messages", "写真 '%1' の大きさが最初の写真と違います"),
    QT_TRANSLATE_NOOP("Messages", "写真 '%1' の大きさが校正ファイルのカメラと違います"),
    QT_TRANSLATE_NOOP("Messages", "校正ファイルにカメラがありません: 先にカメラを校正してください"),
    QT_TRANSLATE_NOOP("Messages", "レーザー面の番号は 1 から校正ファイルの面の数 + 1 までです"),
    QT_TRANSLATE_NOOP("Messages", "チェッカーボードが見つかった写真が 3 枚未満です"),
    QT_TRANSLATE_NOOP("Messages", "ターンテーブルの校正には 3 つ以上の角度の写真が必要です"),
    QT_TRANSLATE_NOOP("Messages", "ターンテーブルの写真の間で板が回っていません"),
    QT_TRANSLATE_NOOP("Messages", "レーザー線の点が足りません"),
    QT_TRANSLATE_NOOP("Messages", "レーザー線が一本の直線にしか見えません: 板の向きを変えた写真が必要です"),
};
// NOLINTEND(bugprone-suspicious-missing-comma)

// The descriptions of the file dialogs' filters.
// clang-format off
const char* const kFilterDescriptions[] = {
    QT_TRANSLATE_NOOP("Filters", "画像ファイル"),
    QT_TRANSLATE_NOOP("Filters", "動画ファイル"),
    QT_TRANSLATE_NOOP("Filters", "Raw CSVファイル"),
    QT_TRANSLATE_NOOP("Filters", "全て"),
    QT_TRANSLATE_NOOP("Filters", "Kel Morph設定ファイル"),
    QT_TRANSLATE_NOOP("Filters", "メタセコイアFile"),
    QT_TRANSLATE_NOOP("Filters", "全てのファイル"),
    QT_TRANSLATE_NOOP("Filters", "校正ファイル"),
};
// clang-format on

UiLanguage installed = UiLanguage::Japanese;

QTranslator& EnglishTranslator() {
  static QTranslator* translator = [] {
    auto* t = new QTranslator;
    [[maybe_unused]] const bool loaded = t->load(QStringLiteral(":/i18n/kelmorph_en.qm"));
    Q_ASSERT(loaded);
    return t;
  }();
  return *translator;
}

// The pattern's text as a whole-text expression, %n as a captured part.
QRegularExpression PatternOf(const QString& source) {
  static const QRegularExpression marker(QStringLiteral("%\\d"));
  QString expression;
  qsizetype from = 0;
  for (auto it = marker.globalMatch(source); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    expression +=
        QRegularExpression::escape(source.mid(from, m.capturedStart() - from)) + QStringLiteral("(.*)");
    from = m.capturedEnd();
  }
  expression += QRegularExpression::escape(source.mid(from));
  return QRegularExpression(QRegularExpression::anchoredPattern(expression),
                            QRegularExpression::DotMatchesEverythingOption);
}

}  // namespace

UiLanguage ChooseUiLanguage(const QString& kelmorphLang, const QStringList& systemUiLanguages) {
  const QString chosen = kelmorphLang.trimmed().toLower();
  if (chosen == QLatin1String("ja")) return UiLanguage::Japanese;
  if (chosen == QLatin1String("en")) return UiLanguage::English;
  if (!systemUiLanguages.isEmpty()) {
    const QString first = systemUiLanguages.first().toLower();
    if (first == QLatin1String("ja") || first.startsWith(QLatin1String("ja-")) ||
        first.startsWith(QLatin1String("ja_")))
      return UiLanguage::Japanese;
  }
  return UiLanguage::English;
}

UiLanguage ChooseUiLanguage() {
  const QLocale system = QLocale::system();
  // The C locale lists "C" or "en-US"; either way not Japanese.
  return ChooseUiLanguage(qEnvironmentVariable("KELMORPH_LANG"),
                          system.language() == QLocale::C ? QStringList{} : system.uiLanguages());
}

void InstallUiLanguage(UiLanguage language) {
  QTranslator& english = EnglishTranslator();
  QCoreApplication::removeTranslator(&english);
  if (language == UiLanguage::English) QCoreApplication::installTranslator(&english);
  installed = language;
}

UiLanguage InstalledUiLanguage() { return installed; }

QString TranslateMessage(const std::string& text) {
  QString message = QString::fromStdString(text);
  if (installed == UiLanguage::Japanese) return message;
  for (const char* source : kMessages) {
    const QString pattern = QString::fromUtf8(source);
    QString translated = QCoreApplication::translate("Messages", source);
    if (!pattern.contains('%')) {
      if (message == pattern) return translated;
      continue;
    }
    const QRegularExpressionMatch match = PatternOf(pattern).match(message);
    if (!match.hasMatch()) continue;
    // All parts in one call: a part that holds "%2" stays as it is.
    if (match.lastCapturedIndex() >= 2) return translated.arg(match.captured(1), match.captured(2));
    return translated.arg(match.captured(1));
  }
  return message;
}

std::span<const char* const> MessageTable() { return kMessages; }
std::span<const char* const> FilterDescriptionTable() { return kFilterDescriptions; }

QString TranslateFilterDescription(const QString& description) {
  return QCoreApplication::translate("Filters", description.toUtf8().constData());
}

}  // namespace km
