// The English interface: its translations, the setting in the View menu and the system default.
#include "app_fixture.h"

#include "app/app_settings.h"
#include "app/frame_resources.h"
#include "characters/character_stats.h"
#include "characters/character_table.h"
#include "common/messages.h"
#include "form/check_panel.h"
#include "form/dialog_builder.h"
#include "form/qt_text.h"
#include "items/item_table.h"
#include "preview/widget/message_box_sink.h"
#include "resources/shell_dialogs.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTranslator>

namespace velmora::app::test {
namespace {

// Matches a precomposed Hangul syllable, U+AC00 to U+D7A3. One such syllable anywhere in a text is
// enough for contains(); a lone jamo does not count.
const QRegularExpression kHangul(QStringLiteral("[\\x{AC00}-\\x{D7A3}]"));

// Every text of a data table the window shows, with its context.
std::vector<std::pair<QByteArray, QString>> InterfaceTexts()
{
    // Pairs the translation context with the Korean source text, because a lookup needs both: the
    // same word under another context is a separate entry. Repeated pairs are kept and merely
    // looked up twice.
    std::vector<std::pair<QByteArray, QString>> texts;
    for (const DialogTemplate* dialog :
         {&AboutTemplate(), &SheetSelectTemplate(), &MainFormTemplate()}) {
        const QByteArray context = DialogContext(*dialog);
        // Empty captions and control texts are left out here and below, since the test demands a
        // non-empty translation for each pair.
        if (!dialog->caption.empty())
            texts.emplace_back(context, ToQString(dialog->caption));
        // Of the controls, just statics and push buttons are collected. If another kind comes to
        // show a translated text, it has to be added to this condition, or the test will not
        // notice a missing translation.
        for (const DialogControl& control : dialog->controls)
            if ((control.kind == ControlKind::Static || control.kind == ControlKind::PushButton) &&
                !control.text.empty())
                texts.emplace_back(context, ToQString(control.text));
    }
    // Entries that are neither a submenu nor a command carry nothing to translate and are passed
    // over.
    for (const MenuEntry& entry : MainMenu()) {
        if (entry.kind == MenuEntry::Kind::Submenu || entry.kind == MenuEntry::Kind::Command)
            texts.emplace_back(kMenuContext, ToQString(entry.text));
        // The prompt hangs on the command's id and has its own context, so one command can add two
        // pairs: its menu text and its prompt.
        if (entry.kind == MenuEntry::Kind::Command && !CommandPrompt(entry.id).empty())
            texts.emplace_back(kPromptContext, ToQString(CommandPrompt(entry.id)));
    }
    for (const LookEntry& look : Looks())
        texts.emplace_back(kMenuContext, ToQString(look.text));
    // These strings stand in no table that could be walked, so they are named one by one; a new
    // one has to be added by hand to be checked.
    for (std::u16string_view text : {str::kAppTitle, str::kStandardToolbar, str::kCustomize,
                                     str::kReady, str::kCapsPane, str::kNumPane, str::kScrollPane})
        texts.emplace_back(kStringContext, ToQString(text));
    texts.emplace_back("Messages", ToQString(str::kOleInitFailed));
    for (const StatRow& stat : StatRows())
        texts.emplace_back("CharacterStats", ToQString(stat.label));
    for (std::u16string_view caption : {kStatLabelCaption, kStatValueCaption})
        texts.emplace_back("CharacterStats", ToQString(caption));
    return texts;
}

// Asks the translator directly instead of installing it. QTranslator::translate gives a null
// string for a missing entry, while QCoreApplication::translate would hand back the Korean source
// and hide the gap.
TEST(EnglishTranslation, EveryTextOfTheTablesAndMenusHasAnEnglishForm)
{
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/i18n/velmora_en.qm")));
    const auto texts = InterfaceTexts();
    // With no pairs the loop would pass without having checked anything.
    ASSERT_FALSE(texts.empty());
    for (const auto& [context, source] : texts) {
        const QString translated = english.translate(context, source.toUtf8().constData());
        EXPECT_FALSE(translated.isEmpty()) << context.constData() << ": " << source.toStdString();
        // The language name may keep its own script; the rest is English.
        if (source != QStringLiteral("한국어")) {
            EXPECT_FALSE(translated.contains(kHangul))
                << context.constData() << ": " << source.toStdString() << " -> "
                << translated.toStdString();
        }
    }
    // The loop accepts any wording without Hangul, so two known pairs also pin the English text
    // itself and the context it is found under.
    EXPECT_EQ(english.translate(kMenuContext, "파일(&F)"), QStringLiteral("&File"));
    EXPECT_EQ(english.translate("Dialog310", "적용"), QStringLiteral("Apply"));
}

// The caption and text of the box the sink shows, closed at once.
std::pair<QString, QString> ShownBox(MessageBoxSink& sink, std::u16string_view caption,
                                     std::u16string_view text)
{
    // Stays a pair of empty strings if ShowMessage returns without a box having been seen.
    std::pair<QString, QString> shown;
    QTimer poll;
    // The timer fires from the event loop that runs while ShowMessage is under way, so the box can
    // be read and closed before that call returns. The lambda holds shown by reference; poll is
    // declared after shown and so is destroyed before it.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                // The texts are copied before accept(), which ends the box.
                shown = {box->windowTitle(), box->text()};
                box->accept();
            }
    });
    // Has to start before ShowMessage, as no statement after that call runs until the box is
    // closed.
    poll.start(10);
    sink.ShowMessage(caption, text);
    return shown;
}

TEST(EnglishTranslation, TheMessageBoxesTranslateFixedMessagesOnly)
{
    QTranslator english;
    ASSERT_TRUE(english.load(QStringLiteral(":/i18n/velmora_en.qm")));
    // Installed for the whole application, so lookups made by the sink reach it. It is taken out
    // again below, which also keeps English from leaking into later tests.
    QCoreApplication::installTranslator(&english);
    MessageBoxSink sink;
    EXPECT_EQ(
        ShownBox(sink, messages::kDataErrorCaption, messages::kNoCharacterList),
        std::pair(QStringLiteral("Data Error"), QStringLiteral("No character list is registered")));
    // A text with a file name or a reason inside is the core's own.
    EXPECT_EQ(ShownBox(sink, u"Items.xlsx", u"파일이 없다: Items.xlsx"),
              std::pair(QStringLiteral("Items.xlsx"), QStringLiteral("파일이 없다: Items.xlsx")));
    // The same sink object shows the Korean caption again once the translator is gone, so the
    // translation has to be looked up at each showing and not kept from the first.
    QCoreApplication::removeTranslator(&english);
    EXPECT_EQ(ShownBox(sink, messages::kDataErrorCaption, messages::kNoCharacterList).first,
              QStringLiteral("데이터 오류"));
}

TEST(InterfaceLanguage, TheDefaultFollowsTheSystemLanguage)
{
    using settings::InterfaceLanguage;
    // The language decides, not the territory: Korean gives Korean for South and North alike, and
    // the other languages listed give English, as does the C locale, which names no real language.
    const std::pair<QLocale, InterfaceLanguage> cases[] = {
        {QLocale(QLocale::Korean, QLocale::SouthKorea), InterfaceLanguage::Korean},
        {QLocale(QLocale::Korean, QLocale::NorthKorea), InterfaceLanguage::Korean},
        {QLocale(QLocale::English, QLocale::UnitedStates), InterfaceLanguage::English},
        {QLocale(QLocale::German, QLocale::Germany), InterfaceLanguage::English},
        {QLocale(QLocale::Japanese, QLocale::Japan), InterfaceLanguage::English},
        {QLocale::c(), InterfaceLanguage::English},
    };
    for (const auto& [locale, language] : cases)
        EXPECT_EQ(settings::DefaultInterfaceLanguage(locale), language)
            << locale.name().toStdString();
}

// Reads texts back from the widgets of the running window. Each helper asks Frame() anew and keeps
// no pointer, so the same helper can be used before and after a second Start.
class LanguageTest : public AppTest
{
protected:
    QStringList TopMenus()
    {
        QStringList texts;
        for (QAction* top : Frame().menuBar()->actions())
            texts.append(top->text());
        return texts;
    }
    QString Button(int id)
    {
        // Controls carry "ctl" and their id as object name: id 1062 is looked up as "ctl1062". The
        // id has to belong to a push button, since findChild gives null for a name or a type that
        // does not match.
        return Frame().findChild<QPushButton*>(QStringLiteral("ctl%1").arg(id))->text();
    }
    // The stat summary's caption and first label, the interface's own texts.
    QStringList StatLabels()
    {
        const QAbstractItemModel* model =
            Frame().findChild<QTableView*>(QStringLiteral("ctl1101"))->model();
        return {model->headerData(0, Qt::Horizontal).toString(),
                model->index(0, 0).data().toString()};
    }
    // The All list as shown: every cell of its first rows.
    QStringList ListCells()
    {
        // Collects at most five rows, row by row, so two results are equal only if each cell
        // stands in the same place. An empty list gives no cells; a caller that compares two
        // results has to rule that out first.
        const QAbstractItemModel* model =
            Frame().findChild<QTableView*>(QStringLiteral("ctl1003"))->model();
        QStringList cells;
        for (int row = 0; row < std::min(model->rowCount(), 5); ++row)
            for (int column = 0; column < model->columnCount(); ++column)
                cells.append(model->index(row, column).data().toString());
        return cells;
    }
};

// Whether text holds English words beyond the data it names: file names and paths, the
// columns' and tabs' names, which the interface shows as they are in either language.
bool HasEnglishWords(QString text)
{
    // Takes a whole run of non-blank characters holding a dot, slash, backslash or exclamation
    // mark, such as "Limit.xlsx" or "Items!A1". A word with a full stop attached goes with it.
    static const QRegularExpression paths(QStringLiteral("\\S*[./\\\\!]\\S*"));
    // Three ASCII letters or more, so "No" passes. Hangul is not a word character to this pattern:
    // in "Width가" the word "Width" is found. Digits and underscores are, so "T_ONE" gives no
    // match.
    static const QRegularExpression words(QStringLiteral("\\b[A-Za-z]{3,}\\b"));
    // Built once, on the first call. Names are compared whole and by case: the entry "Width" does
    // not excuse "width".
    static const QStringList names = [] {
        QStringList all;
        for (int c = 0; c < kItemColumnCount; ++c)
            all.append(ToQString(ItemColumnName(c)));
        for (int c = 0; c < kItemCategoryCount; ++c) {
            all.append(ToQString(CategoryCaption(ItemCategory(c))));
            all.append(ToQString(CategoryPartKey(ItemCategory(c))));
        }
        for (const auto& header : CharacterColumnHeaders())
            all.append(ToQString(header.caption));
        all << "FileName"
            << "FrameNums"
            << "Width"
            << "Height"
            << "Index";
        return all;
    }();
    // Paths have to go before the words are searched, or "Limit.xlsx" would count as the two
    // English words "Limit" and "xlsx".
    text.remove(paths);
    for (auto match = words.globalMatch(text); match.hasNext();)
        if (const QString word = match.next().captured(); !names.contains(word))
            return true;
    return false;
}

TEST_F(BoxesTest, InKoreanTheCoresOwnEnglishTextsAreKorean)
{
    CopyWorkbook("../items/past-the-limit.xlsx", "Limit.xlsx");
    StartWithBoxes(settings::InterfaceLanguage::Korean,
                   {QString::fromStdString((Tool() / "Limit.xlsx").string()), QStringLiteral("1"),
                    std::nullopt});
    // The boxes add up over the test: one from opening the workbook, a second from the extract.
    // The exact counts show that neither step raised an additional one.
    ASSERT_EQ(boxes.size(), 1);
    // Both checks are needed. Hangul alone would let a half-translated text through, and the
    // absence of English words alone would accept an empty one.
    EXPECT_TRUE(boxes[0].contains(kHangul)) << boxes[0].toStdString();
    EXPECT_FALSE(HasEnglishWords(boxes[0])) << boxes[0].toStdString();

    Frame().Action(cmd::kItemExtract)->trigger();
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[1].contains(kHangul)) << boxes[1].toStdString();
    EXPECT_FALSE(HasEnglishWords(boxes[1])) << boxes[1].toStdString();

    // The data check's findings, on the sample.
    StartWithBoxes(settings::InterfaceLanguage::Korean, {Workbook(), QStringLiteral("1"), {}});
    auto* panel = Frame().findChild<CCheckPanel*>();
    panel->show();
    panel->Recheck();
    const QAbstractItemModel* findings = panel->List()->model();
    // Without findings the loop below would check nothing.
    ASSERT_GT(findings->rowCount(), 0);
    for (int row = 0; row < findings->rowCount(); ++row)
        for (int column : {1, 2}) {
            const QString text = findings->index(row, column).data().toString();
            // Column 1 is excused from holding Hangul but not from the English check; column 2 has
            // to pass both.
            EXPECT_TRUE(column == 1 || text.contains(kHangul)) << text.toStdString();
            EXPECT_FALSE(HasEnglishWords(text)) << text.toStdString();
        }
}

TEST_F(BoxesTest, InEnglishTheWindowsOwnKoreanTextsAreEnglish)
{
    StartWithBoxes(settings::InterfaceLanguage::English, {Workbook(), QStringLiteral("1"), {}});
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
    // The counts run through the test: 40 imported, one deleted, so the save and the extract below
    // each report 39.
    EXPECT_EQ(Status(), QStringLiteral("Imported: Items.xlsx, sheet Items, 40 items"));
    auto* list = Frame().findChild<QTableView*>(QStringLiteral("ctl1003"));
    list->selectRow(2);
    QTest::mouseClick(Frame().findChild<QPushButton*>(QStringLiteral("ctl1064")), Qt::LeftButton);
    // The sentence is English while the item's name stays Korean, because the name is the
    // workbook's data.
    EXPECT_EQ(Status(), QStringLiteral("Deleted: 1003 거인의 대검"));
    // The English text has its mnemonic in front, "&Undo", where the Korean one carries "(&U)" at
    // its end; the shortcut follows after the tab.
    EXPECT_EQ(Frame().Action(cmd::kUndo)->text(), QStringLiteral("&Undo: Delete 1003\tCtrl+Z"));
    Frame().Action(cmd::kExcelSave)->trigger();
    EXPECT_EQ(Status(), QStringLiteral("Saved: Items.xlsx, 39 items"));
    Frame().Action(cmd::kItemExtract)->trigger();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_FALSE(boxes[0].contains(kHangul)) << boxes[0].toStdString();
    EXPECT_EQ(Status(), QStringLiteral("Extracted: ItemList.vkit, 39 items"));
}

TEST_F(LanguageTest, EnglishChosenInTheViewMenuTakesEffectOnTheNextStart)
{
    const StartOptions withWorkbook{Workbook(), QStringLiteral("1"), {}};
    Start(withWorkbook);
    const QStringList koreanMenus{"파일(&F)", "편집(&E)", "보기(&V)", "도움말(&H)"};
    EXPECT_EQ(TopMenus(), koreanMenus);
    // Kept for comparison with the English start. The two asserts make that comparison worth
    // something: the cells have to exist and hold Hangul that a translation could have changed.
    const QStringList koreanCells = ListCells();
    ASSERT_FALSE(koreanCells.isEmpty());
    ASSERT_TRUE(koreanCells.join("").contains(kHangul)) << "the sample's item names are Korean";
    EXPECT_TRUE(Frame().Action(cmd::kLanguageKorean)->isChecked());
    EXPECT_EQ(StatLabels(), QStringList({"능력", "공격 타입"}));

    Frame().Action(cmd::kLanguageEnglish)->trigger();
    EXPECT_TRUE(Frame().Action(cmd::kLanguageEnglish)->isChecked());
    EXPECT_EQ(settings::ChosenInterfaceLanguage(), settings::InterfaceLanguage::English);
    // Nothing changes before the restart, and the window says so.
    EXPECT_EQ(TopMenus(), koreanMenus);
    // The notice comes in the language the window is still running in: Korean here, and English
    // further down when switching back.
    EXPECT_TRUE(Frame().statusBar()->currentMessage().contains(
        QStringLiteral("다음에 시작할 때부터 적용됩니다")))
        << Frame().statusBar()->currentMessage().toStdString();

    // The options name no language and are the same as before, so English can come only from the
    // choice stored by the click above.
    Start(withWorkbook);
    const QStringList englishMenus{"&File", "&Edit", "&View", "&Help"};
    EXPECT_EQ(TopMenus(), englishMenus);
    EXPECT_EQ(Frame().Action(cmd::kExcelOpen)->text(), QStringLiteral("&Open Excel File"));
    EXPECT_EQ(Frame().Action(cmd::kExcelOpen)->statusTip(), QStringLiteral("Reads an Excel file."));
    EXPECT_TRUE(Frame().Action(cmd::kLanguageEnglish)->isChecked());
    EXPECT_EQ(Button(1062), QStringLiteral("Apply"));
    EXPECT_EQ(Button(1063), QStringLiteral("Add"));
    EXPECT_EQ(Button(1064), QStringLiteral("Delete"));
    EXPECT_EQ(Button(1112), QStringLiteral("Export List"));
    EXPECT_EQ(StatLabels(), QStringList({"Stat", "Attack Type"}));
    // Item names and the other cells are the workbook's.
    EXPECT_EQ(ListCells(), koreanCells);

    Frame().Action(cmd::kLanguageKorean)->trigger();
    EXPECT_TRUE(Frame().statusBar()->currentMessage().contains(
        QStringLiteral("Takes effect the next time")))
        << Frame().statusBar()->currentMessage().toStdString();
    // No workbook is needed here, since the menus and buttons carry their texts without one.
    Start();
    EXPECT_EQ(TopMenus(), koreanMenus);
    EXPECT_EQ(Button(1062), QStringLiteral("적용"));
}

} // namespace
} // namespace velmora::app::test
