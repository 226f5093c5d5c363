// SPDX-License-Identifier: MIT
// Every page of the settings window on a real X display in each interface
// language, kept under the build tree (artifacts/settings/) for people to
// look at; each also checks that no text is cut off and that no English
// text of the window is left on a Russian or Ukrainian page.
#include "SettingsFixture.h"

#include "core/OpenAIKeyEntry.h"
#include "settings/ui/HoverHighlightButton.h"
#include "settings/ui/SpeechRecognitionPage.h"
#include "support/ScreenshotChecks.h"
#include "support/TestUtil.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using namespace qrv;
using namespace qrv::test;

namespace {

// The English texts of the window's own string table.
QSet<QString> englishTexts()
{
    QSet<QString> texts;
    for (const char* file : {"settings_ui", "openai_key"}) {
        QFile table(sourceDir() + QStringLiteral("/resources/strings/en/%1.json").arg(QString::fromLatin1(file)));
        if (!table.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject object = QJsonDocument::fromJson(table.readAll()).object();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!it.value().toString().contains(QLatin1Char('%')))
                texts.insert(it.value().toString());
    }
    return texts;
}

// Every visible text fits its space and, on a Russian or Ukrainian screen,
// none is left in English.
void expectReadable(QWidget* root, InterfaceLanguage language, const std::string& where)
{
    expectNothingClipped(root, where);
    const QSet<QString> english = language == InterfaceLanguage::english ? QSet<QString>() : englishTexts();
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root) || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        EXPECT_FALSE(english.contains(label->text())) << where << ": English text " << label->text().toStdString();
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(root) || button->text().isEmpty())
            continue;
        EXPECT_FALSE(english.contains(button->text())) << where << ": English text " << button->text().toStdString();
    }
    for (QComboBox* box : root->findChildren<QComboBox*>()) {
        if (box->isVisibleTo(root)) {
            EXPECT_LE(box->sizeHint().width(), box->width() + 1) << where << ": " << box->currentText().toStdString();
        }
    }
}

class SettingsScreenshots : public SettingsFixture, public ::testing::WithParamInterface<InterfaceLanguage> {
protected:
    void shoot(const QString& name, QWidget* widget)
    {
        QCoreApplication::processEvents();
        const std::string where = (name + QLatin1Char('-') + rawValue(GetParam())).toStdString();
        expectReadable(widget, GetParam(), where);
        const QString path = artifactsDir(QStringLiteral("settings"))
                             + QStringLiteral("/%1-%2.png").arg(name, rawValue(GetParam()));
        ASSERT_TRUE(widget->grab().save(path)) << path.toStdString();
    }
};

} // namespace

TEST_P(SettingsScreenshots, EveryPage)
{
    QCursor::setPos(0, 0); // no hover look in the pictures
    settings->setInterfaceLanguage(GetParam());
    settings->setDeveloperModeUnlocked(true);
    settings->setWhisperModel(QStringLiteral("openai_whisper-large-v3")); // shows the warning line
    installByHand(QStringLiteral("openai_whisper-tiny"), QStringLiteral("ggml-tiny.bin"),
                  QByteArray::fromStdString(modelBytes()));
    makeView(SettingsPage::general);
    view->setUpdateAvailable(true);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get(), qrv::test::kWindowWaitMs));

    const struct {
        SettingsPage page;
        const char* name;
    } pages[] = {
        {SettingsPage::general, "general"},       {SettingsPage::speechRecognition, "speech"},
        {SettingsPage::microphone, "microphone"}, {SettingsPage::hotkeys, "hotkeys"},
        {SettingsPage::projects, "projects"},     {SettingsPage::developer, "developer"},
    };
    for (const auto& page : pages) {
        view->selectPage(page.page);
        shoot(QString::fromLatin1(page.name), view.get());
    }

    // The whole speech page, below the fold too, with a download running
    // and a key problem shown.
    view->selectPage(SettingsPage::speechRecognition);
    m_slow = true;
    m_models->download(QStringLiteral("openai_whisper-base"));
    ASSERT_TRUE(waitUntil([&] { return m_models->downloadProgress() > 0; }));
    view->keyEntry().setInput(QStringLiteral("sk-typo"));
    qputenv("QRV_OPENAI_BASE_URL", "http://127.0.0.1:9"); // refused: the check fails
    view->keyEntry().save();
    ASSERT_TRUE(waitUntil([&] { return !view->keyEntry().isChecking(); }));
    qunsetenv("QRV_OPENAI_BASE_URL");
    QCoreApplication::processEvents();
    QWidget* page = view->scrollArea()->widget();
    shoot(QStringLiteral("speech-full"), page);
    m_models->deleteModel(QStringLiteral("openai_whisper-base"));
}

INSTANTIATE_TEST_SUITE_P(Languages, SettingsScreenshots,
                         ::testing::Values(InterfaceLanguage::russian, InterfaceLanguage::english,
                                           InterfaceLanguage::ukrainian),
                         [](const auto& info) { return rawValue(info.param).toStdString(); });
