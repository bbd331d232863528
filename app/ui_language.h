#pragma once
// The language of the windows and of the batch tool's messages. The texts in
// the sources are the Japanese ones; English comes from the translation file
// built into the library (app/translations/kelmorph_en.ts). Only what the
// user reads is translated: nothing written to a file passes through here.

#include <QString>
#include <QStringList>
#include <span>
#include <string>

namespace km {

enum class UiLanguage { Japanese, English };

// KELMORPH_LANG ("ja" or "en", any case) when it holds one of them;
// otherwise Japanese when the first of the system's UI languages is
// Japanese, English for every other language and for the C/POSIX locale.
UiLanguage ChooseUiLanguage(const QString& kelmorphLang, const QStringList& systemUiLanguages);
// The same from the environment and QLocale::system().
UiLanguage ChooseUiLanguage();

// Installs the English translator in the application for English and
// removes it for Japanese; the language stays until the next call. Needs a
// QCoreApplication.
void InstallUiLanguage(UiLanguage language);
UiLanguage InstalledUiLanguage();

// A message text of the core (message box or error) in the installed
// language. Texts with a variable part ("'abc' は整数ではありません") are
// matched against their pattern; an unknown text is returned as it is.
QString TranslateMessage(const std::string& text);

// The tables the two functions above and below translate from: every
// message text and pattern of the core, every filter description.
std::span<const char* const> MessageTable();
std::span<const char* const> FilterDescriptionTable();

// A file dialog's filter description ("画像ファイル") in the installed language.
QString TranslateFilterDescription(const QString& description);

}  // namespace km
