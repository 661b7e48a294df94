/*
 * Tests AddCreatorForm through its child widgets, with FakeTrackerSource in place of the real data
 * source. A test sets the source's fields, calls make() and then acts on the widgets. Submitting
 * records an add together with its done callback, which the test calls itself, and so decides both
 * the outcome and the moment it comes. Later changes to the Twitch connection are announced with
 * connectionChanged.
 */
#include "SkyvaneApp/Views/AddCreatorForm.h"

#include "tests/SkyvaneApp/Popover/PopoverTestSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace skyvane::test {
namespace {

// Passes the length along because a string_view need not end in a null character.
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

class AddCreatorFormTest : public ::testing::Test {
protected:
    // Declared before the form, which is built on a reference to it, so the source is destroyed
    // last.
    FakeTrackerSource source;
    std::unique_ptr<AddCreatorForm> form;

    AddCreatorForm& make() {
        form = std::make_unique<AddCreatorForm>(source);
        return *form;
    }
    // These helpers need make() first and find widgets by object name. findChild returns null for
    // an unknown name, so renaming a widget in the form breaks them.
    QComboBox* picker() { return form->findChild<QComboBox*>("platform"); }
    QLineEdit* handle() { return form->findChild<QLineEdit*>("handle"); }
    QLineEdit* name() { return form->findChild<QLineEdit*>("name"); }
    QPushButton* submit() { return form->findChild<QPushButton*>("submit"); }
    QPushButton* connectButton() { return form->findChild<QPushButton*>("connectTwitch"); }
    // Asks isHidden() because most tests never show the form, and isVisible() is false for every
    // child of a window that is not shown.
    bool twitchItemsShown() { return !form->findChild<QWidget*>("twitchConnection")->isHidden(); }
    // Uses the enum value as the row, which holds only while the picker lists the platforms in
    // enum order.
    void choose(Platform p) { picker()->setCurrentIndex(static_cast<int>(p)); }
};

struct PickerCase {
    std::set<Platform> available;
};

class AddCreatorFormPicker : public AddCreatorFormTest, public ::testing::WithParamInterface<PickerCase> {};

TEST_P(AddCreatorFormPicker, ListsEveryPlatformInOrderAndOnlyAvailableOnesCanBeChosen) {
    source.available = GetParam().available;
    make();
    auto* items = qobject_cast<QStandardItemModel*>(picker()->model());
    ASSERT_EQ(items->rowCount(), 7);
    for (int i = 0; i < 7; ++i) {
        const Platform p = kAllPlatforms[static_cast<std::size_t>(i)];
        const bool available = source.available.count(p) > 0;
        EXPECT_EQ(items->item(i)->isEnabled(), available) << i;
        EXPECT_EQ(items->item(i)->text(), qs(platformName(p)) + (available ? "" : " · Not available yet"));
    }
    EXPECT_EQ(picker()->currentText(), "Whatnot");
    // The keyboard steps over platforms that are not available.
    for (int i = 0; i < 7; ++i) {
        // Seven presses on seven rows run past the last available platform, so stopping at the end
        // is covered too. With Whatnot alone, each press must leave the choice where it is.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(picker(), &down);
        EXPECT_TRUE(source.available.count(form->platform()) > 0) << picker()->currentText().toStdString();
    }
}

// Whatnot is in every set because the test expects it as the starting choice.
INSTANTIATE_TEST_SUITE_P(Builds, AddCreatorFormPicker,
                         ::testing::Values(PickerCase{{Platform::whatnot}},
                                           PickerCase{{Platform::whatnot, Platform::twitch}},
                                           PickerCase{{kAllPlatforms.begin(), kAllPlatforms.end()}}));

TEST_F(AddCreatorFormTest, HandleLabelAndHintFollowThePlatform) {
    source.available = {kAllPlatforms.begin(), kAllPlatforms.end()};
    make();
    for (Platform p : kAllPlatforms) {
        choose(p);
        EXPECT_EQ(handle()->placeholderText(), p == Platform::youtube ? "UC channel ID" : "Username");
        EXPECT_EQ(form->findChild<QLabel*>("hint")->text(), qs(supportNote(p)));
    }
    EXPECT_EQ(name()->placeholderText(), "Display name (optional)");
}

// Only a truly empty handle blocks submitting. Blanks count as input, in line with the submit
// test, where spaces are handed over untrimmed.
TEST_F(AddCreatorFormTest, EmptyHandleDisablesSubmitAndBlanksEnableIt) {
    make();
    EXPECT_FALSE(submit()->isEnabled());
    handle()->setText("  ");
    EXPECT_TRUE(submit()->isEnabled());
    EXPECT_EQ(submit()->text(), "Check and add creator");
}

// Disabled must look it: the same button drawn enabled and disabled differs.
TEST_F(AddCreatorFormTest, EmptyHandleShowsTheButtonDisabled) {
    make();
    form->show();
    handle()->setText("x");
    // Fixes the label, so that the enabled picture has a known text.
    submit()->setText("Check and add creator");
    const QImage enabled = submit()->grab().toImage();
    handle()->clear();
    ASSERT_FALSE(submit()->isEnabled());
    const QImage disabled = submit()->grab().toImage();
    // Images of different sizes compare unequal, which would let the check below pass without any
    // visible change in style.
    ASSERT_EQ(enabled.size(), disabled.size());
    EXPECT_NE(enabled, disabled);
}

TEST_F(AddCreatorFormTest, ReturnSubmitsFromEitherFieldWhenTheButtonCould) {
    make();
    form->show();
    form->activateWindow();
    // Delivers the key straight to the widget and handles it before returning, so no event loop or
    // real keyboard focus is involved.
    auto pressReturn = [](QWidget* to) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(to, &key);
    };
    pressReturn(handle()); // empty handle: the button is off, so is Return
    EXPECT_TRUE(source.adds.empty());
    handle()->setText("ada");
    // Moves the focus away from the handle, so finding it there after the refused add shows that
    // the form put it back.
    name()->setFocus();
    pressReturn(name());
    ASSERT_EQ(source.adds.size(), 1u);
    EXPECT_EQ(source.adds[0].handle, "ada");
    pressReturn(handle()); // saving: no second add
    EXPECT_EQ(source.adds.size(), 1u);

    // A refused add gives the focus back to the handle, ready for the correction.
    source.adds[0].done(false);
    EXPECT_EQ(form->focusWidget(), handle());
    pressReturn(handle());
    EXPECT_EQ(source.adds.size(), 2u);
}

TEST_F(AddCreatorFormTest, TwitchNeedsAConnectedAccount) {
    source.available = {Platform::whatnot, Platform::twitch};
    // Without a client ID the connection items stay hidden, as the next test shows. The same value
    // must reach the connect call below.
    source.clientID = "abc123";
    make();
    choose(Platform::twitch);
    handle()->setText("ada");
    EXPECT_TRUE(twitchItemsShown());
    EXPECT_FALSE(submit()->isEnabled());
    EXPECT_EQ(connectButton()->text(), "Connect Twitch");
    connectButton()->click();
    EXPECT_EQ(source.connectCalls, std::vector<QString>{"abc123"});

    source.isConnecting = true;
    // The tags are there on purpose: a label that guesses its format would render them as bold, so
    // the text must be shown as plain text.
    source.connection = "Enter code WXYZ at <b>twitch.tv/activate</b>";
    emit source.connectionChanged();
    EXPECT_EQ(connectButton()->text(), "Waiting for Twitch…");
    EXPECT_FALSE(connectButton()->isEnabled());
    auto* message = form->findChild<QLabel*>("connectionMessage");
    EXPECT_FALSE(message->isHidden());
    EXPECT_EQ(message->text(), source.connection);
    EXPECT_EQ(message->textFormat(), Qt::PlainText);

    // The handle typed earlier is still there, so the connection was the last thing missing and
    // submit turns on without further input.
    source.isConnecting = false;
    source.connected = true;
    emit source.connectionChanged();
    EXPECT_FALSE(twitchItemsShown());
    EXPECT_TRUE(submit()->isEnabled());
}

// With no client ID there is no way to connect, so the form offers no button for it, and a typed
// handle alone does not enable submit.
TEST_F(AddCreatorFormTest, TwitchWithoutBuiltInClientShowsNoConnectionAndStaysDisabled) {
    source.available = {kAllPlatforms.begin(), kAllPlatforms.end()};
    make();
    choose(Platform::twitch);
    handle()->setText("ada");
    EXPECT_FALSE(twitchItemsShown());
    EXPECT_FALSE(submit()->isEnabled());
}

// The values go out exactly as typed, with surrounding spaces and the < intact. The add stays open
// because done is not called here, which lets the saving state be observed.
TEST_F(AddCreatorFormTest, SubmitHandsOverTheTypedValuesAndDisablesTheFormUntilDone) {
    make();
    handle()->setText(" ada ");
    name()->setText("Ada <3");
    submit()->click();
    ASSERT_EQ(source.adds.size(), 1u);
    EXPECT_EQ(source.adds[0].platform, Platform::whatnot);
    EXPECT_EQ(source.adds[0].handle, " ada ");
    EXPECT_EQ(source.adds[0].name, "Ada <3");
    EXPECT_TRUE(form->saving());
    EXPECT_FALSE(form->isEnabled());
    EXPECT_EQ(submit()->text(), "Checking account…");
    submit()->click(); // disabled: no second add
    EXPECT_EQ(source.adds.size(), 1u);
}

TEST_F(AddCreatorFormTest, SuccessClearsTheFieldsKeepsThePlatformAndAnnouncesIt) {
    source.available = {Platform::whatnot, Platform::kick};
    make();
    // Kick is not the starting choice, so seeing it after the add proves that the platform was
    // kept and not reset.
    choose(Platform::kick);
    int added = 0;
    QObject::connect(form.get(), &AddCreatorForm::added, [&] { ++added; });
    handle()->setText("ada");
    name()->setText("Ada");
    submit()->click();
    source.adds[0].done(true);
    EXPECT_EQ(added, 1);
    EXPECT_TRUE(handle()->text().isEmpty());
    EXPECT_TRUE(name()->text().isEmpty());
    EXPECT_EQ(form->platform(), Platform::kick);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(submit()->text(), "Check and add creator");
}

// A refused add emits no added signal and leaves both fields alone. As the handle is still filled,
// submit is available again at once for another try.
TEST_F(AddCreatorFormTest, FailureKeepsWhatWasTyped) {
    make();
    int added = 0;
    QObject::connect(form.get(), &AddCreatorForm::added, [&] { ++added; });
    handle()->setText("ada");
    name()->setText("Ada");
    submit()->click();
    source.adds[0].done(false);
    EXPECT_EQ(added, 0);
    EXPECT_EQ(handle()->text(), "ada");
    EXPECT_EQ(name()->text(), "Ada");
    EXPECT_TRUE(form->isEnabled());
    EXPECT_TRUE(submit()->isEnabled());
}

TEST_F(AddCreatorFormTest, AnAddFinishingAfterTheFormIsGoneIsHarmless) {
    make();
    handle()->setText("ada");
    submit()->click();
    // Takes a copy of the callback, then destroys the form while the add is still open. There is
    // nothing to assert afterwards: the test passes if calling done does not touch the destroyed
    // form in a way that crashes.
    auto done = source.adds[0].done;
    form.reset();
    done(true);
}

} // namespace
} // namespace skyvane::test
