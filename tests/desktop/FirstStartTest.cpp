// The first start's two questions, each asked once.
#include "DesktopFixture.h"

using namespace desktoptest;

namespace {

class FirstStart : public DesktopTest {};

TEST_F(FirstStart, LanguageChooserCancelledKeepsTheFileAndIsNotAskedAgain) {
    settings.setBool(u"General/LanguageSelected", false);
    const fennet::EString file = settings.getString(u"General/LanguageFile");
    makeWindow();
    dialogs.languageAnswer = -1;
    window->askFirstStartQuestions();
    EXPECT_EQ(dialogs.languageNames, QStringList({"English", "Test"}));
    EXPECT_TRUE(settings.getBool(u"General/LanguageSelected"));
    EXPECT_EQ(settings.getString(u"General/LanguageFile"), file);
    dialogs.languageNames.clear();
    window->askFirstStartQuestions();
    EXPECT_TRUE(dialogs.languageNames.isEmpty());
}

TEST_F(FirstStart, ChosenLanguageIsUsedAtOnce) {
    settings.setBool(u"General/LanguageSelected", false);
    makeWindow();
    dialogs.languageAnswer = 1;
    window->askFirstStartQuestions();
    settle();
    EXPECT_TRUE(settings.getString(u"General/LanguageFile").endsWith(u"lang.test.xml"));
    EXPECT_EQ(window->statusText(0), " Leerlauf..");
    window->onCommand(UI::Command::LanguageBase);
}

TEST_F(FirstStart, UpdateQuestionAskedOnceAndAnswerStored) {
    for (bool yes : {true, false}) {
        settings.setBool(u"AutoUpdate/AskOnStartup", true);
        makeWindow();
        dialogs.questions.clear();
        dialogs.answerYes = yes;
        window->askFirstStartQuestions();
        ASSERT_EQ(dialogs.questions.size(), 1u);
        EXPECT_EQ(dialogs.questions[0].caption, "Auto Updates");
        EXPECT_TRUE(dialogs.questions[0].text.startsWith("Would you like Ravlune Radio to automatically update"));
        EXPECT_EQ(settings.getBool(u"AutoUpdate/Presets"), yes);
        EXPECT_FALSE(settings.getBool(u"AutoUpdate/AskOnStartup"));
        window->askFirstStartQuestions();
        EXPECT_EQ(dialogs.questions.size(), 1u);
    }
}

} // namespace
