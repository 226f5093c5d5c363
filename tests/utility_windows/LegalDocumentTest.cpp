// SPDX-License-Identifier: MIT
#include "utility_windows/LegalDocument.h"
#include "core/Localizer.h"
#include "utility_windows/ui/LegalDocumentView.h"

#include "support/TestUtil.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace qrv;

TEST(LegalDocuments, BothShipInTheAppsResources)
{
    const LegalDocumentContent read = readLegalDocument(LegalDocument::licenseAgreement);
    EXPECT_EQ(read.state, LegalDocumentContent::State::available);
    const QString& license = read.text;
    EXPECT_TRUE(license.startsWith(QStringLiteral("MIT License")));
    EXPECT_TRUE(license.contains(QStringLiteral("The Quorvellantis authors")));

    const LegalDocumentContent readNotices = readLegalDocument(LegalDocument::thirdPartyNotices);
    EXPECT_EQ(readNotices.state, LegalDocumentContent::State::available);
    const QString& notices = readNotices.text;
    // Every library the two programs link has its entry.
    for (const char* library : {"whisper.cpp", "Qt 6", "QtKeychain", "libsecret", "PulseAudio", "ICU", "libX11",
                                "libXi", "libXtst", "libxkbcommon", "SentencePiece", "nlohmann"})
        EXPECT_TRUE(notices.contains(QString::fromLatin1(library))) << library;
    for (const char* text : {"Apache License", "GNU LESSER GENERAL PUBLIC LICENSE"})
        EXPECT_TRUE(notices.contains(QString::fromLatin1(text))) << text << " is reproduced";
}

TEST(LegalDocuments, AFileThatCannotBeReadAsTextShowsWhyInTheWindowsLanguage)
{
    const QString unavailable = localizedString(QStringLiteral("legal.document_unavailable"),
                                                InterfaceLanguage::ukrainian);
    ASSERT_NE(unavailable, QStringLiteral("legal.document_unavailable"));
    const QString missing = test::testTempDir() + QStringLiteral("/no-such-file");
    EXPECT_EQ(readLegalDocument(missing).state, LegalDocumentContent::State::unavailable);
    EXPECT_TRUE(readLegalDocument(missing).text.isEmpty());

    const QString broken = test::testTempDir() + QStringLiteral("/broken");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Licence \xff\xfe text");
    file.close();
    EXPECT_EQ(readLegalDocument(broken).state, LegalDocumentContent::State::unavailable) << "not UTF-8";

    // The window says why in its language, as plain text.
    for (const QString& path : {missing, broken}) {
        LegalDocumentView view(LegalDocument::thirdPartyNotices, InterfaceLanguage::ukrainian, path);
        EXPECT_EQ(view.documentState(), LegalDocumentContent::State::unavailable);
        EXPECT_EQ(view.documentText(), unavailable);
        EXPECT_EQ(view.textField()->document()->firstBlock().blockFormat().headingLevel(), 0);
    }

    // A readable file is the document, whatever it says.
    const QString sameWords = test::testTempDir() + QStringLiteral("/same-words");
    QFile same(sameWords);
    ASSERT_TRUE(same.open(QIODevice::WriteOnly));
    same.write(("# " + unavailable).toUtf8());
    same.close();
    LegalDocumentView readable(LegalDocument::thirdPartyNotices, InterfaceLanguage::ukrainian, sameWords);
    EXPECT_EQ(readable.documentState(), LegalDocumentContent::State::available);
    EXPECT_EQ(readable.documentText(), unavailable);
    EXPECT_EQ(readable.textField()->document()->firstBlock().blockFormat().headingLevel(), 1) << "rendered";
}

TEST(LegalDocuments, TheNoticesAreShownRenderedAndTheLicenceAsItsPlainText)
{
    LegalDocumentView notices(LegalDocument::thirdPartyNotices, InterfaceLanguage::english);
    const QTextDocument* rendered = notices.textField()->document();
    EXPECT_EQ(rendered->firstBlock().text(), QStringLiteral("Third-party notices"));
    EXPECT_EQ(rendered->firstBlock().blockFormat().headingLevel(), 1);
    const QString shown = notices.documentText();
    EXPECT_TRUE(shown.contains(QStringLiteral("whisper.cpp and ggml")));
    for (const char* markup : {"```", "## ", "### "})
        EXPECT_FALSE(shown.contains(QString::fromLatin1(markup))) << markup;
    // The licence texts stay code blocks (drawn monospaced).
    bool codeBlock = false;
    for (QTextBlock block = rendered->begin(); block.isValid() && !codeBlock; block = block.next())
        codeBlock = block.text().contains(QStringLiteral("Permission is hereby granted"))
                    && block.blockFormat().hasProperty(QTextFormat::BlockCodeFence);
    EXPECT_TRUE(codeBlock);

    LegalDocumentView license(LegalDocument::licenseAgreement, InterfaceLanguage::english);
    EXPECT_TRUE(license.documentText().startsWith(QStringLiteral("MIT License")));
}

// The licences stay in their original English; a window in Russian or
// Ukrainian says so in one line under its title, an English one needs not,
// and a document that could not be read has no English to speak of.
TEST(LegalDocuments, AWindowInAnotherLanguageSaysTheTextIsTheEnglishOriginal)
{
    const struct {
        LegalDocument document;
        InterfaceLanguage language;
        bool note;
    } rows[] = {
        {LegalDocument::thirdPartyNotices, InterfaceLanguage::russian, true},
        {LegalDocument::licenseAgreement, InterfaceLanguage::ukrainian, true},
        {LegalDocument::thirdPartyNotices, InterfaceLanguage::english, false},
    };
    for (const auto& row : rows) {
        LegalDocumentView view(row.document, row.language);
        const std::string where = rawValue(row.language).toStdString();
        ASSERT_EQ(view.originalNote() != nullptr, row.note) << where;
        if (row.note) {
            const QString note = localizedString(QStringLiteral("legal.english_original"), row.language);
            EXPECT_NE(note, localizedString(QStringLiteral("legal.english_original"), InterfaceLanguage::english));
            EXPECT_EQ(view.originalNote()->text(), note) << where;
        }
    }
    LegalDocumentView unreadable(LegalDocument::thirdPartyNotices, InterfaceLanguage::russian,
                                 test::testTempDir() + QStringLiteral("/no-such-notices"));
    EXPECT_EQ(unreadable.originalNote(), nullptr);
}

TEST(LegalDocuments, TheTextCanBeSelectedButNotEditedAndReturnPressesClose)
{
    int closed = 0;
    LegalDocumentView view(LegalDocument::licenseAgreement, InterfaceLanguage::english);
    QObject::connect(&view, &LegalDocumentView::closeRequested, [&] { ++closed; });
    view.resize(640, 520);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, qrv::test::kWindowWaitMs));
    EXPECT_TRUE(view.textField()->isReadOnly());
    EXPECT_TRUE(view.textField()->textInteractionFlags() & Qt::TextSelectableByMouse);
    view.textField()->setFocus();
    QTest::keyClick(view.textField(), Qt::Key_Return);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(view.closeButton()->text(), QStringLiteral("Close"));
}
