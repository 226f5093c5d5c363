// SPDX-License-Identifier: MIT
// The setup window as assistive tools see it, through Qt's accessibility
// interfaces (what the desktop's accessibility bus serves): the mode cards
// and the model rows are radio buttons named by their titles, checked while
// chosen, and choosing one through its action or with Space changes the
// setup's choice, in every interface language.
#include "SetupFixture.h"

#include "onboarding/ui/FirstRunSetupView.h"
#include "support/TestUtil.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCursor>
#include <QTest>

#include <gtest/gtest.h>

using namespace qrv;
using namespace qrv::test;
using S = SetupStep;

namespace {

// Every shown element of the tree under `root` with `role`, in tree order.
void collect(QAccessibleInterface* root, QAccessible::Role role, QList<QAccessibleInterface*>& found)
{
    if (root == nullptr || root->state().invisible)
        return;
    if (root->role() == role)
        found << root;
    for (int i = 0; i < root->childCount(); ++i)
        collect(root->child(i), role, found);
}

QList<QAccessibleInterface*> radioButtons(QWidget* window)
{
    QList<QAccessibleInterface*> found;
    collect(QAccessible::queryAccessibleInterface(window), QAccessible::RadioButton, found);
    return found;
}

QAccessibleInterface* byName(const QList<QAccessibleInterface*>& elements, const QString& name)
{
    for (QAccessibleInterface* element : elements)
        if (element->text(QAccessible::Name) == name)
            return element;
    return nullptr;
}

QStringList names(const QList<QAccessibleInterface*>& elements)
{
    QStringList result;
    for (QAccessibleInterface* element : elements)
        result << element->text(QAccessible::Name);
    return result;
}

QStringList checkedNames(const QList<QAccessibleInterface*>& elements)
{
    QStringList result;
    for (QAccessibleInterface* element : elements)
        if (element->state().checked)
            result << element->text(QAccessible::Name);
    return result;
}

class SetupAccessibility : public SetupFixture, public ::testing::WithParamInterface<InterfaceLanguage> {
protected:
    void SetUp() override
    {
        SetupFixture::SetUp();
        QCursor::setPos(0, 0);
        m_settings->setInterfaceLanguage(GetParam());
    }

    void TearDown() override
    {
        m_view.reset();
        SetupFixture::TearDown();
    }

    FirstRunSetupView& view()
    {
        if (!m_view) {
            m_view = std::make_unique<FirstRunSetupView>(parts());
            m_view->show();
            m_view->refreshNow();
        }
        return *m_view;
    }

    // From the welcome page to the mode page, which is left open.
    void walkToModePage()
    {
        grantAll();
        FirstRunSetup& s = view().setup();
        s.handlePrimaryAction();
        s.setAcceptedLicenseAgreement(true);
        s.handlePrimaryAction();
        s.handlePrimaryAction();
        ASSERT_EQ(s.step(), S::mode);
        redraw();
    }

    // The page is drawn again a turn after each change of the setup.
    void redraw()
    {
        QCoreApplication::processEvents();
        view().refreshNow();
    }

    QString text(const char* key) const { return localizedString(QString::fromLatin1(key), GetParam()); }

    std::unique_ptr<FirstRunSetupView> m_view;
};

TEST_P(SetupAccessibility, TheModeCardsAreNamedRadioButtonsThatTheirActionsChoose)
{
    walkToModePage();
    FirstRunSetup& s = view().setup();
    const QString localTitle = text("setup.mode.local.title");
    const QString cloudTitle = text("setup.mode.cloud.title");
    auto titleOf = [&](std::optional<SetupMode> mode) {
        return !mode ? QStringList() : QStringList{*mode == SetupMode::local ? localTitle : cloudTitle};
    };
    QList<QAccessibleInterface*> cards = radioButtons(&view());
    ASSERT_EQ(names(cards), (QStringList{localTitle, cloudTitle}));
    QAccessibleInterface* local = byName(cards, localTitle);
    QAccessibleInterface* cloud = byName(cards, cloudTitle);
    // The text beside the title is the description, not only a tooltip.
    EXPECT_EQ(local->text(QAccessible::Description), text("setup.mode.local.body"));
    EXPECT_EQ(cloud->text(QAccessible::Description), text("setup.mode.cloud.body"));
    EXPECT_TRUE(local->state().checkable);
    EXPECT_TRUE(local->state().focusable);
    EXPECT_FALSE(local->state().disabled);
    EXPECT_EQ(checkedNames(cards), titleOf(s.selectedMode()));

    // The press action, as a tool's default action.
    QAccessibleActionInterface* actions = cloud->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(s.selectedMode(), SetupMode::cloud);
    redraw();
    cards = radioButtons(&view());
    EXPECT_EQ(checkedNames(cards), QStringList{cloudTitle});

    // Checking the other card (its toggle action) chooses it.
    byName(cards, localTitle)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(s.selectedMode(), SetupMode::local);
    redraw();
    EXPECT_EQ(checkedNames(radioButtons(&view())), QStringList{localTitle});
}

TEST_P(SetupAccessibility, AModeTheMachineCannotUseIsReadAsUnavailableAndHasNoAction)
{
    m_profile = oldMachine();
    walkToModePage();
    QList<QAccessibleInterface*> cards = radioButtons(&view());
    QAccessibleInterface* local = byName(cards, text("setup.mode.local.title"));
    ASSERT_NE(local, nullptr);
    EXPECT_TRUE(local->state().disabled);
    EXPECT_EQ(local->text(QAccessible::Description), text("setup.mode.local.unsupported"));
    EXPECT_FALSE(local->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    local->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_NE(view().setup().selectedMode(), SetupMode::local);
}

TEST_P(SetupAccessibility, TheModelRowsAreNamedRadioButtonsAndEachCanBeChosenByItsAction)
{
    walkToModePage();
    FirstRunSetup& s = view().setup();
    s.selectMode(SetupMode::local);
    s.handlePrimaryAction();
    ASSERT_EQ(s.step(), S::localModel);
    redraw();

    QStringList expected;
    for (const WhisperModel model : WhisperModel::byQualityAscending())
        expected << model.displayName();
    QList<QAccessibleInterface*> rows = radioButtons(&view());
    ASSERT_EQ(names(rows), expected);
    EXPECT_EQ(checkedNames(rows), QStringList{s.selectedWhisperModel().displayName()});
    // What the row shows beside the name: the mark's meaning and the size,
    // and on the recommended model the badge.
    QAccessibleInterface* medium = byName(rows, WhisperModel(WhisperModel::medium).displayName());
    ASSERT_NE(medium, nullptr);
    EXPECT_TRUE(medium->text(QAccessible::Description).startsWith(text("setup.recommended")));
    EXPECT_TRUE(medium->text(QAccessible::Description).contains(s.modelCompatibilityHelp(WhisperModel::medium)));

    for (const WhisperModel model : WhisperModel::byQualityAscending()) {
        QAccessibleInterface* row = byName(radioButtons(&view()), model.displayName());
        ASSERT_NE(row, nullptr) << model.rawValue().toStdString();
        row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(s.selectedWhisperModel(), model);
        redraw();
        EXPECT_EQ(checkedNames(radioButtons(&view())), QStringList{model.displayName()});
    }
}

TEST_P(SetupAccessibility, SpaceOnAFocusedCardChoosesItAndTheFocusStaysOnItAcrossTheRedraw)
{
    walkToModePage();
    FirstRunSetupView& v = view();
    v.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v, qrv::test::kWindowWaitMs));
    const std::optional<SetupMode> before = v.setup().selectedMode();
    const QString otherName = before == SetupMode::cloud ? QStringLiteral("modeCardLocal")
                                                         : QStringLiteral("modeCardCloud");
    auto* card = v.findChild<QWidget*>(otherName);
    ASSERT_NE(card, nullptr);
    card->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(card->hasFocus());
    QTest::keyClick(card, Qt::Key_Space);
    EXPECT_NE(v.setup().selectedMode(), before);
    redraw();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), otherName);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(focused);
    EXPECT_TRUE(element->state().focused);
    EXPECT_TRUE(element->state().checked);
}

INSTANTIATE_TEST_SUITE_P(Languages, SetupAccessibility,
                         ::testing::Values(InterfaceLanguage::russian, InterfaceLanguage::english,
                                           InterfaceLanguage::ukrainian),
                         [](const auto& info) { return rawValue(info.param).toStdString(); });

} // namespace
