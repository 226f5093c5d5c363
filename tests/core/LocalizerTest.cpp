// SPDX-License-Identifier: MIT
// Interface language, string lookup with English fallback, and the
// formatters built on it.
#include "core/Localizer.h"
#include "core/InterfaceLanguage.h"
#include "core/LocalizedText.h"
#include "core/RecognitionLanguage.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

using L = InterfaceLanguage;

TEST(InterfaceLanguage, RawValuesAndOrderMatchTheRecognitionLanguages)
{
    ASSERT_EQ(kAllInterfaceLanguages.size(), 3u);
    for (size_t i = 0; i < kAllInterfaceLanguages.size(); ++i) {
        EXPECT_EQ(rawValue(kAllInterfaceLanguages[i]), rawValue(kAllRecognitionLanguages[i]));
        EXPECT_EQ(interfaceLanguageFromRawValue(rawValue(kAllInterfaceLanguages[i])), kAllInterfaceLanguages[i]);
    }
    EXPECT_EQ(interfaceLanguageFromRawValue(u"auto"), std::nullopt);
    EXPECT_EQ(interfaceLanguageFromRawValue(u"RU"), std::nullopt);
    EXPECT_EQ(interfaceLanguageFromRawValue(u""), std::nullopt);
}

TEST(InterfaceLanguage, DefaultIsTheFirstRussianOrUkrainianPreference)
{
    struct Row {
        const char* what;
        QStringList preferred;
        InterfaceLanguage expected;
    };
    const Row rows[] = {
        {"Ukrainian before Russian", {"uk_UA.UTF-8", "ru"}, L::ukrainian},
        {"English does not stop the walk", {"en_US.UTF-8", "ru_RU.UTF-8"}, L::russian},
        {"German and French fall back to English", {"de_DE", "fr"}, L::english},
        {"no preferences give English", {}, L::english},
        {"the C locale has no language", {"C.UTF-8", "POSIX", "uk"}, L::ukrainian},
        {"a modifier and a BCP 47 tag", {"ru_RU@euro"}, L::russian},
        {"a region that is not a language", {"en_UK"}, L::english},
        {"upper-case codes", {"UK"}, L::ukrainian},
    };
    for (const Row& row : rows)
        EXPECT_EQ(interfaceLanguageForPreferredLanguages(row.preferred), row.expected) << row.what;
}

TEST(InterfaceLanguage, PreferencesComeFromLanguageThenTheLocaleVariables)
{
    struct Row {
        const char* what;
        QByteArray language, lcAll, lcMessages, lang;
        InterfaceLanguage expected;
    };
    const Row rows[] = {
        {"LANGUAGE list first", "de:uk:ru", "", "", "ru_RU.UTF-8", L::ukrainian},
        {"LC_ALL before LANG", "", "ru_RU.UTF-8", "", "uk_UA.UTF-8", L::russian},
        {"LC_MESSAGES before LANG", "", "", "uk_UA.UTF-8", "ru_RU.UTF-8", L::ukrainian},
        {"LANG alone", "", "", "", "ru_UA.UTF-8", L::russian},
        {"English everywhere", "en_GB:en", "", "", "en_US.UTF-8", L::english},
        {"nothing set", "", "", "", "", L::english},
    };
    const QByteArray saved[] = {qgetenv("LANGUAGE"), qgetenv("LC_ALL"), qgetenv("LC_MESSAGES"), qgetenv("LANG")};
    for (const Row& row : rows) {
        qputenv("LANGUAGE", row.language);
        qputenv("LC_ALL", row.lcAll);
        qputenv("LC_MESSAGES", row.lcMessages);
        qputenv("LANG", row.lang);
        EXPECT_EQ(systemDefaultInterfaceLanguage(), row.expected) << row.what;
    }
    qputenv("LANGUAGE", saved[0]);
    qputenv("LC_ALL", saved[1]);
    qputenv("LC_MESSAGES", saved[2]);
    qputenv("LANG", saved[3]);
}

// String tables written to disk for one test.
class TableFolder {
public:
    TableFolder()
    {
        static int counter = 0;
        m_root = test::testTempDir() + QStringLiteral("/strings-%1").arg(++counter);
    }
    void write(const QString& language, const QString& file, const QByteArray& json)
    {
        QDir().mkpath(m_root + QLatin1Char('/') + language);
        QFile out(m_root + QLatin1Char('/') + language + QLatin1Char('/') + file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(json);
    }
    const QString& root() const { return m_root; }

private:
    QString m_root;
};

TEST(Localizer, FallsBackToEnglishAndThenToTheKey)
{
    TableFolder folder;
    folder.write("en", "core.json", R"({"only.english":"English text","both":"Both EN","same.as.key":"Fixed"})");
    folder.write("ru", "core.json", R"({"both":"Оба RU","same.as.key":"same.as.key"})");
    folder.write("uk", "core.json", R"({})");
    const Localizer localizer(folder.root());

    struct Row {
        const char* what;
        QString key;
        InterfaceLanguage language;
        QString expected;
    };
    const Row rows[] = {
        {"a translated key", "both", L::russian, "Оба RU"},
        {"a key only in English, asked in Russian", "only.english", L::russian, "English text"},
        {"a key only in English, asked in Ukrainian", "only.english", L::ukrainian, "English text"},
        {"a Russian text equal to its key", "same.as.key", L::russian, "Fixed"},
        {"a key in no table, Russian", "nowhere", L::russian, "nowhere"},
        {"a key in no table, English", "nowhere", L::english, "nowhere"},
        {"a key in no table, Ukrainian", "nowhere", L::ukrainian, "nowhere"},
        {"the empty key", "", L::english, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(localizer.string(row.key, row.language), row.expected) << row.what;
}

TEST(Localizer, EnglishIsNotLookedUpTwiceAndAMissingFolderReadsEnglish)
{
    TableFolder folder;
    folder.write("en", "a.json", R"({"k":"k","t":"English"})");
    folder.write("uk", "a.json", R"({"t":"Українська"})");
    const Localizer localizer(folder.root());
    EXPECT_FALSE(localizer.hasTable(L::russian));
    EXPECT_TRUE(localizer.hasTable(L::ukrainian));
    EXPECT_EQ(localizer.string("t", L::russian), QStringLiteral("English"));
    EXPECT_EQ(localizer.string("t", L::ukrainian), QStringLiteral("Українська"));
    EXPECT_EQ(localizer.string("k", L::english), QStringLiteral("k"));

    const Localizer empty(folder.root() + QStringLiteral("/none"));
    EXPECT_EQ(empty.string("t", L::russian), QStringLiteral("t"));
}

TEST(Localizer, MergesEveryAreaFileAndKeepsTheFirstOfTwoTexts)
{
    TableFolder folder;
    folder.write("en", "b_capture.json", R"({"capture.x":"Capture","shared":"From b"})");
    folder.write("en", "a_core.json", R"({"core.x":"Core","shared":"From a"})");
    folder.write("en", "c_broken.json", R"({"broken":)");
    folder.write("en", "d_odd.json", R"({"number":5,"fine":"Fine"})");
    folder.write("en", "notes.txt", R"({"txt":"ignored"})");
    const Localizer localizer(folder.root());
    EXPECT_EQ(localizer.string("core.x", L::english), QStringLiteral("Core"));
    EXPECT_EQ(localizer.string("capture.x", L::english), QStringLiteral("Capture"));
    EXPECT_EQ(localizer.string("shared", L::english), QStringLiteral("From a"));
    EXPECT_EQ(localizer.string("fine", L::english), QStringLiteral("Fine"));
    EXPECT_EQ(localizer.string("number", L::english), QStringLiteral("number"));
    EXPECT_EQ(localizer.string("txt", L::english), QStringLiteral("txt"));
}

TEST(Localizer, CompiledInTablesServeEveryLanguage)
{
    for (InterfaceLanguage language : kAllInterfaceLanguages)
        EXPECT_TRUE(Localizer::shared().hasTable(language)) << rawValue(language).toStdString();
    EXPECT_EQ(localizedString("recognition.russian", L::russian), QStringLiteral("Русский"));
    EXPECT_EQ(localizedString("recognition.russian", L::ukrainian), QStringLiteral("Російська"));
    EXPECT_EQ(localizedString("recognition.russian", L::english), QStringLiteral("Russian"));
}

// The keys of one flat string table in the order written, duplicates
// included (a JSON reader keeps only one of two equal keys).
QStringList keysAsWritten(const QString& text)
{
    QStringList keys;
    qsizetype i = 0;
    const auto skipSpace = [&] {
        while (i < text.size() && text.at(i).isSpace())
            ++i;
    };
    const auto readString = [&] {
        QString value;
        for (++i; i < text.size() && text.at(i) != QLatin1Char('"'); ++i) {
            if (text.at(i) == QLatin1Char('\\'))
                ++i;
            if (i < text.size())
                value += text.at(i);
        }
        ++i;
        return value;
    };
    skipSpace();
    if (i >= text.size() || text.at(i) != QLatin1Char('{'))
        return keys;
    ++i;
    while (true) {
        skipSpace();
        if (i >= text.size() || text.at(i) != QLatin1Char('"'))
            break;
        keys.append(readString());
        skipSpace();
        ++i; // ':'
        skipSpace();
        if (i < text.size() && text.at(i) == QLatin1Char('"')) {
            readString();
        } else {
            int depth = 0;
            for (; i < text.size(); ++i) {
                const QChar c = text.at(i);
                if (depth == 0 && (c == QLatin1Char(',') || c == QLatin1Char('}')))
                    break;
                if (c == QLatin1Char('{') || c == QLatin1Char('['))
                    ++depth;
                else if (c == QLatin1Char('}') || c == QLatin1Char(']'))
                    --depth;
            }
        }
        skipSpace();
        if (i >= text.size() || text.at(i) != QLatin1Char(','))
            break;
        ++i;
    }
    return keys;
}

// Every key of a language is defined once across its tables (and within
// each), so no table's text is silently dropped and the start logs nothing.
TEST(Localizer, EveryCompiledTableDefinesEachKeyOnce)
{
    for (InterfaceLanguage language : kAllInterfaceLanguages) {
        const QDir folder(QStringLiteral(":/strings/") + rawValue(language));
        const QStringList files = folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
        ASSERT_FALSE(files.isEmpty()) << rawValue(language).toStdString();
        QHash<QString, QString> firstFile;
        for (const QString& name : files) {
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            const QStringList keys = keysAsWritten(QString::fromUtf8(file.readAll()));
            EXPECT_FALSE(keys.isEmpty()) << name.toStdString();
            for (const QString& key : keys) {
                const auto seen = firstFile.constFind(key);
                EXPECT_TRUE(seen == firstFile.constEnd())
                    << rawValue(language).toStdString() << ": \"" << key.toStdString() << "\" is in "
                    << (seen == firstFile.constEnd() ? "" : seen->toStdString()) << " and in " << name.toStdString();
                if (seen == firstFile.constEnd())
                    firstFile.insert(key, name);
            }
        }
    }
}

TEST(Localizer, LoadingTheCompiledTablesWarnsAboutNothing)
{
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type != QtDebugMsg && type != QtInfoMsg)
                warnings.append(message);
        });
    {
        const Localizer localizer;
        EXPECT_TRUE(localizer.hasTable(L::ukrainian));
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings, QStringList());
}

// Each core key has a text in every language, with the same placeholder.
TEST(Localizer, CoreTablesAgreeAcrossLanguages)
{
    auto load = [](const QString& language) {
        QFile file(QStringLiteral(":/strings/%1/core.json").arg(language));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << language.toStdString();
        return QJsonDocument::fromJson(file.readAll()).object();
    };
    const QJsonObject en = load("en");
    ASSERT_FALSE(en.isEmpty());
    static const QRegularExpression placeholder(QStringLiteral("%L?\\d"));
    auto placeholders = [](const QString& text) {
        QStringList found;
        for (auto it = placeholder.globalMatch(text); it.hasNext();)
            found.append(it.next().captured());
        return found;
    };
    for (const QString& language : {QStringLiteral("ru"), QStringLiteral("uk")}) {
        const QJsonObject other = load(language);
        EXPECT_EQ(other.keys(), en.keys()) << language.toStdString();
        for (const QString& key : en.keys()) {
            const QString text = other.value(key).toString();
            EXPECT_FALSE(text.isEmpty()) << key.toStdString();
            EXPECT_EQ(placeholders(text), placeholders(en.value(key).toString()))
                << language.toStdString() << " " << key.toStdString();
        }
    }
}

// A path into the settings ("Settings → Hotkeys") is written with no-break
// spaces before the arrow and inside the page's name, so a wrapping line
// breaks only after the arrow and never leaves the arrow or half a name
// at the start of a line.
TEST(Localizer, SettingsPathsBreakOnlyAfterTheArrow)
{
    const QChar noBreak(0x00A0);
    const QString arrow = QString(QChar(0x2192));
    int paths = 0;
    for (InterfaceLanguage language : kAllInterfaceLanguages) {
        const QString settings = localizedString(QStringLiteral("settings"), language);
        QStringList twoWordPages;
        for (const char* key : {"general_settings", "speech_recognition", "microphone", "hotkeys", "projects"}) {
            const QString title = localizedString(QString::fromLatin1(key), language);
            if (title.contains(QLatin1Char(' ')))
                twoWordPages << title;
        }
        ASSERT_FALSE(twoWordPages.isEmpty()) << rawValue(language).toStdString();
        const QDir folder(QStringLiteral(":/strings/") + rawValue(language));
        for (const QString& name : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            const QJsonObject table = QJsonDocument::fromJson(file.readAll()).object();
            for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
                const QString text = it.value().toString();
                if (!text.contains(settings + noBreak + arrow) && !text.contains(settings + QLatin1Char(' ') + arrow))
                    continue;
                ++paths;
                const std::string where = rawValue(language).toStdString() + " " + it.key().toStdString();
                EXPECT_FALSE(text.contains(settings + QLatin1Char(' ') + arrow)) << where;
                for (const QString& page : twoWordPages)
                    EXPECT_FALSE(text.contains(arrow + QLatin1Char(' ') + page)) << where << ": " << page.toStdString();
            }
        }
    }
    EXPECT_GE(paths, 3 * 8) << "every language names the settings path in its texts";
}

TEST(LocalizedText, FormattersFillTheirOneArgument)
{
    EXPECT_EQ(resultPlaceholderText("Right Option", L::english),
              QStringLiteral("Press Right Option and start speaking. The text will appear here."));
    // A no-break space keeps the number with its unit.
    EXPECT_EQ(dictationWillStopInText(15, L::russian), QStringLiteral("Диктовка остановится через 15\u00A0с"));
    // A count meets its noun in the form the number asks for.
    EXPECT_EQ(dictionaryAliasCountText(0, L::english), QStringLiteral("0 spoken variants"));
    EXPECT_EQ(dictionaryAliasCountText(1, L::english), QStringLiteral("1 spoken variant"));
    EXPECT_EQ(dictionaryAliasCountText(21, L::russian), QStringLiteral("21 вариант произношения"));
    EXPECT_EQ(dictionaryAliasCountText(3, L::russian), QStringLiteral("3 варианта произношения"));
    EXPECT_EQ(dictionaryAliasCountText(1250, L::russian), QStringLiteral("1\u00A0250 вариантов произношения"));
    EXPECT_EQ(dictionaryAliasCountText(2, L::ukrainian), QStringLiteral("2 варіанти вимови"));
    EXPECT_EQ(dictionaryAliasCountText(11, L::ukrainian), QStringLiteral("11 варіантів вимови"));
    EXPECT_EQ(modelDownloadedSizeText("1.5 GB", L::ukrainian), QStringLiteral("Завантажено: 1.5 GB"));
    EXPECT_EQ(modelRecommendedForChipText("x86-64-v3", L::english), QStringLiteral("Recommended for x86-64-v3"));
    EXPECT_EQ(modelWorkableForChipText("arm64", L::english), QStringLiteral("Works on arm64, but may be slow"));
    EXPECT_EQ(modelNotRecommendedForChipText("x86-64-v2", L::russian),
              QStringLiteral("Не рекомендуется для x86-64-v2"));
    EXPECT_EQ(dictionaryLanguageText("English", L::english), QStringLiteral("Language: English"));
    // Russian and Ukrainian write the name in lower case inside the phrase.
    EXPECT_EQ(dictionaryLanguageText(QStringLiteral("Русский"), L::russian), QStringLiteral("Язык: русский"));
    EXPECT_EQ(dictionaryLanguageText(QStringLiteral("Англійська"), L::ukrainian), QStringLiteral("Мова: англійська"));
    // An argument that looks like a placeholder is inserted as it is.
    EXPECT_EQ(resultPlaceholderText("%1 %2", L::english),
              QStringLiteral("Press %1 %2 and start speaking. The text will appear here."));
}

TEST(LocalizedText, WhatsNewTitleNormalisesTheVersion)
{
    struct Row {
        const char* what;
        QString version;
        QString expected;
    };
    const Row rows[] = {
        {"blanks and a line end are trimmed, v added", "  1.4.2 \n", "What’s new in v1.4.2"},
        {"a leading v is kept", "v2.0", "What’s new in v2.0"},
        {"a leading V is kept", "V2.0", "What’s new in V2.0"},
        {"blanks only read unknown", " \t ", "What’s new in vunknown"},
        {"empty reads unknown", "", "What’s new in vunknown"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(whatsNewTitle(row.version, L::english), row.expected) << row.what;
    EXPECT_EQ(whatsNewTitle("1.0", L::ukrainian), QStringLiteral("Що нового у v1.0"));
}

TEST(LocalizedText, ModelStatusIsWordedByItsKind)
{
    struct Row {
        const char* what;
        ModelStatus status;
        QString expected;
    };
    const Row rows[] = {
        {"not initialized", ModelStatus::notInitialized(), "Модель не загружена"},
        {"downloading", ModelStatus::downloading(), "Скачивание…"},
        {"installed", ModelStatus::installed(), "Установлена"},
        {"a corrupted cache drops the detail", ModelStatus::cacheCorrupted("ggml-base.bin.incomplete"),
         "Ошибка скачивания"},
        {"a model not deleted drops the detail", ModelStatus::clearCacheFailed("busy"), "Не удалось удалить модель"},
        {"an error keeps its trimmed detail", ModelStatus::failed(" \t disk full  "), "Ошибка: disk full"},
        {"an error keeps line ends in the detail", ModelStatus::failed("a\nb\n"), "Ошибка: a\nb\n"},
        {"an empty error detail", ModelStatus::failed(""), "Ошибка: "},
    };
    for (const Row& row : rows)
        EXPECT_EQ(localizedModelStatus(row.status, L::russian), row.expected) << row.what;
}

TEST(LocalizedText, ModelStatusEnglishTextNamesTheKindAndKeepsTheDetail)
{
    struct Row {
        const char* what;
        ModelStatus status;
        QString expected;
        bool trouble;
    };
    const Row rows[] = {
        {"not initialized", ModelStatus::notInitialized(), "Not initialized", false},
        {"downloading", ModelStatus::downloading(), "Downloading...", false},
        {"installed", ModelStatus::installed(), "Installed", false},
        {"a failure", ModelStatus::failed("HTTP 404"), "Error: HTTP 404", true},
        {"a corrupted cache", ModelStatus::cacheCorrupted("x.incomplete"),
         "Download error: the model cache is corrupted. Try downloading again.", true},
        {"failed to clear cache", ModelStatus::clearCacheFailed("busy"), "Failed to clear cache: busy", true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.status.englishText(), row.expected) << row.what;
        EXPECT_EQ(row.status.isTrouble(), row.trouble) << row.what;
    }
}

TEST(LocalizedText, LabelsBuiltFromRawValues)
{
    EXPECT_EQ(localizedTitle(MarkdownFormattingMode::markdownRich, L::english),
              QStringLiteral("Markdown with rich text (HTML and RTF)"));
    EXPECT_EQ(localizedShortTitle(MarkdownFormattingMode::plain, L::ukrainian), QStringLiteral("Текст"));
    const QStringList modes{"anywhere", "tailOnly", "headOnly", "edgeOnly", "fullMatchOnly", "shortResultOnly"};
    for (InterfaceLanguage language : kAllInterfaceLanguages) {
        for (MarkdownFormattingMode mode : kAllMarkdownFormattingModes) {
            EXPECT_FALSE(localizedTitle(mode, language).startsWith("markdown_formatting."));
            EXPECT_FALSE(localizedShortTitle(mode, language).startsWith("markdown_formatting."));
        }
        for (const QString& mode : modes)
            EXPECT_FALSE(exclusionMatchModeTitle(mode, language).startsWith("exclusion_match_mode."))
                << mode.toStdString();
    }
    EXPECT_EQ(exclusionMatchModeTitle("tailOnly", L::russian), QStringLiteral("Только в конце"));
}

TEST(LocalizedText, AppIdentityHasFallbacks)
{
    const QString savedVersion = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(appVersionString(), QStringLiteral("unknown"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    EXPECT_EQ(appVersionString(), QStringLiteral("1.2.3"));
    QCoreApplication::setApplicationVersion(savedVersion);

    EXPECT_EQ(appDisplayName(), QStringLiteral("Quorvellantis"));
    qApp->setProperty("applicationDisplayName", QStringLiteral("Dictation"));
    EXPECT_EQ(appDisplayName(), QStringLiteral("Dictation"));
    qApp->setProperty("applicationDisplayName", QVariant());
}

} // namespace
