// SPDX-License-Identifier: MIT
// The projects window on a real X display in each interface language:
// without projects, with a project's folder tree, with its favourites, and
// at its smallest size. The pictures are kept under the build tree
// (artifacts/projects/) for people to look at; each also checks that no text
// is cut off and that no English text of the window is left on a Russian or
// Ukrainian screen.
#include "ProjectsViewFixture.h"
#include "support/ScreenshotChecks.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSet>
#include <QToolButton>

using namespace qrv;
using namespace qrv::test;

namespace {

// The English texts of the window's string tables.
QSet<QString> englishTexts()
{
    QSet<QString> texts;
    for (const char* file : {"projects", "projects_window"}) {
        QFile table(sourceDir() + QStringLiteral("/resources/strings/en/%1.json").arg(QString::fromLatin1(file)));
        if (!table.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject object = QJsonDocument::fromJson(table.readAll()).object();
        for (auto it = object.begin(); it != object.end(); ++it)
            texts.insert(it.value().toString());
    }
    return texts;
}

// Every visible text fits its space, every button lies within its parent
// and, on a Russian or Ukrainian screen, no text is left in English.
void expectReadable(QWidget* root, InterfaceLanguage language, const std::string& where)
{
    expectNothingClipped(root, where);
    const QSet<QString> english = language == InterfaceLanguage::english ? QSet<QString>() : englishTexts();
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root) && !label->text().isEmpty() && label->pixmap().isNull()) {
            EXPECT_FALSE(english.contains(label->text())) << where << ": English text " << label->text().toStdString();
        }
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(root))
            continue;
        if (!button->text().isEmpty()) {
            EXPECT_FALSE(english.contains(button->text()))
                << where << ": English text " << button->text().toStdString();
        }
        EXPECT_GE(button->x(), 0) << where << ": " << button->text().toStdString();
        EXPECT_LE(button->x() + button->width(), button->parentWidget()->width())
            << where << ": " << button->text().toStdString();
    }
}

class ProjectsWindowScreenshots : public ProjectsViewFixture, public ::testing::WithParamInterface<InterfaceLanguage> {
protected:
    void shoot(const QString& name)
    {
        // Changes of the store reach the view on the next turn of the event
        // loop, and its new rows are laid out on the turn after.
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        const std::string where = (name + QLatin1Char('-') + rawValue(GetParam())).toStdString();
        expectReadable(view.get(), GetParam(), where);
        const QString path = artifactsDir(QStringLiteral("projects"))
                             + QStringLiteral("/%1-%2.png").arg(name, rawValue(GetParam()));
        ASSERT_TRUE(view->grab().save(path)) << path.toStdString();
    }
};

} // namespace

TEST_P(ProjectsWindowScreenshots, EmptyTreeFavouritesAndNarrow)
{
    settings->setInterfaceLanguage(GetParam());
    showView();
    shoot(QStringLiteral("empty"));

    const QString root = makeFolder("dictation-app",
                                    {"README.md", "CMakeLists.txt", "docs/architecture.md", "docs/setup-guide.md",
                                     "src/main.cpp", "src/recorder/AudioRecorder.cpp", "src/recorder/AudioRecorder.h",
                                     "tests/RecorderTest.cpp", "third_party/json/json.hpp", ".gitignore"});
    const QUuid first = addProject(makeFolder("notes", {"todo.md"}));
    const QUuid app = addProject(root);
    store->setFavorite(app, "src/main.cpp", false, true);
    store->setFavorite(app, "docs/architecture.md", false, true);
    store->setFavorite(app, "third_party/json/json.hpp", false, true);
    store->addExclusion(app, "third_party");
    view->projectRow(first)->click(); // the other project selected: "make active" shows
    view->projectRow(app)->click();
    files().treeRow("src")->chevron()->click();
    files().treeRow("src/recorder")->chevron()->click();
    files().treeRow("third_party")->chevron()->click();
    clickName(files().treeRow("src/main.cpp"));
    store->setActiveProject(first);
    QCoreApplication::processEvents();
    shoot(QStringLiteral("tree"));
    // At the size the window opens at, every header button shows its label.
    EXPECT_FALSE(view->exclusionButton()->isSymbolOnly());
    EXPECT_FALSE(view->favoriteButton()->isSymbolOnly());
    EXPECT_FALSE(view->refreshButton()->isSymbolOnly());

    view->favoritesModeButton()->click();
    clickName(files().favoriteRow("docs/architecture.md"));
    shoot(QStringLiteral("favorites"));

    // The smallest window: the header still fits.
    view->treeModeButton()->click();
    view->resize(760, 520);
    QCoreApplication::processEvents();
    shoot(QStringLiteral("narrow"));
}

INSTANTIATE_TEST_SUITE_P(Languages, ProjectsWindowScreenshots,
                         ::testing::Values(InterfaceLanguage::russian, InterfaceLanguage::english,
                                           InterfaceLanguage::ukrainian),
                         [](const auto& info) { return rawValue(info.param).toStdString(); });
