// SPDX-License-Identifier: MIT
// The app's file dialog is Qt's own, not the desktop's, and writes the dates
// and sizes of real files in the interface language's locale whatever the
// system's is.
#include "widgets/InterfaceFileDialog.h"

#include "support/TestUtil.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

using namespace qrv;

namespace {

// The text the dialog's file list shows in `column` for the row of `name`.
QString shownText(QFileDialog& dialog, const QString& name, int column)
{
    auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("treeView"));
    if (!list || !list->model())
        return {};
    const QAbstractItemModel* model = list->model();
    const QModelIndex root = list->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row) {
        if (model->index(row, 0, root).data().toString() == name)
            return model->index(row, column, root).data().toString();
    }
    return {};
}

} // namespace

TEST(InterfaceFileDialog, DatesAndSizesFollowTheInterfaceLanguage)
{
    const QString folder = test::testTempDir() + QStringLiteral("/dialog");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + QStringLiteral("/recording.wav"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1536, '\0'));
    file.close();
    // Dated after the writing, which would date it again.
    const QDateTime modified(QDate(2026, 3, 14), QTime(15, 9));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); // a system locale unlike the interface's
    for (const InterfaceLanguage language : {InterfaceLanguage::russian, InterfaceLanguage::ukrainian}) {
        SCOPED_TRACE(rawValue(language).toStdString());
        InterfaceFileDialog dialog(nullptr, QStringLiteral("Save"), folder, language);
        EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog))
            << "the desktop's dialog would follow the system locale";
        dialog.show();
        const QLocale locale(rawValue(language));
        const QString date = locale.toString(modified, QLocale::ShortFormat);
        ASSERT_TRUE(test::waitUntil([&] { return shownText(dialog, QStringLiteral("recording.wav"), 3) == date; }))
            << shownText(dialog, QStringLiteral("recording.wav"), 3).toStdString() << " instead of "
            << date.toStdString();
        EXPECT_EQ(shownText(dialog, QStringLiteral("recording.wav"), 1),
                  locale.formattedDataSize(1536, 1, QLocale::DataSizeTraditionalFormat));
        EXPECT_TRUE(shownText(dialog, QStringLiteral("recording.wav"), 1).contains(QLatin1Char(',')))
            << "1.5 units read with the decimal comma";
    }
}
