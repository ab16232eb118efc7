/*
 * Keeps the user's choices between runs in QSettings, through pairs of functions that read and
 * write the same key. Each access makes a default-constructed QSettings, so the application's and
 * organization's names must be set before the first call. The functions share nothing but the
 * store, and several readers replace a missing or unusable value with a default.
 */
#include "app/app_settings.h"

#include "app/frame_resources.h"

namespace velmora::app::settings {

namespace {

// These names are the stored format: after a rename, values saved under the old key are no longer
// found.
const QString kLook = QStringLiteral("ApplicationLook");
const QString kEngine = QStringLiteral("WorkbookEngine");
const QString kLanguage = QStringLiteral("InterfaceLanguage");
const QString kGeometry = QStringLiteral("MainFrame/Geometry");
const QString kState = QStringLiteral("MainFrame/State");
const QString kUserToolbars = QStringLiteral("Toolbars/User");
const QString kUserTitles = QStringLiteral("Toolbars/UserTitles");
const QString kRecentWorkbooks = QStringLiteral("RecentFiles");
const QString kRecentPath = QStringLiteral("Path");
const QString kRecentSheet = QStringLiteral("Sheet");
const QString kPreviewScale = QStringLiteral("Preview/Scale");
const QString kPreviewBackground = QStringLiteral("Preview/Background");

QString ListColumnsKey(const QString& list)
{
    return QStringLiteral("ListColumns/%1").arg(list);
}

// The extra level keeps a toolbar called "User" apart from the list of user toolbars: its commands
// go to "Toolbars/User/Commands", not "Toolbars/User".
QString CommandsKey(const QString& toolbar)
{
    return QStringLiteral("Toolbars/%1/Commands").arg(toolbar);
}

} // namespace

int ApplicationLook()
{
    QSettings s;
    // A missing or non-numeric value leaves ok false and gives the default, while a stored 0
    // counts as a choice.
    bool ok = false;
    const int look = s.value(kLook).toInt(&ok);
    return ok ? look : kDefaultLook;
}

void SetApplicationLook(int look)
{
    QSettings().setValue(kLook, look);
}

velmora::WorkbookEngine ChosenEngine()
{
    const QString name = QSettings().value(kEngine).toString();
    // The engine is stored by name; a missing or unknown name falls back to Automatic.
    return WorkbookEngineFromName(name.toStdString()).value_or(WorkbookEngine::Automatic);
}

void SetChosenEngine(velmora::WorkbookEngine engine)
{
    QSettings().setValue(kEngine, QString::fromLatin1(WorkbookEngineName(engine)));
}

InterfaceLanguage DefaultInterfaceLanguage(const QLocale& system)
{
    return system.language() == QLocale::Korean ? InterfaceLanguage::Korean
                                                : InterfaceLanguage::English;
}

InterfaceLanguage ChosenInterfaceLanguage()
{
    const QString stored = QSettings().value(kLanguage).toString();
    if (stored == QLatin1String("ko"))
        return InterfaceLanguage::Korean;
    if (stored == QLatin1String("en"))
        return InterfaceLanguage::English;
    // Without a recognized stored choice the system locale decides, on every call, and nothing is
    // written back.
    return DefaultInterfaceLanguage(QLocale::system());
}

void SetInterfaceLanguage(InterfaceLanguage language)
{
    QSettings().setValue(kLanguage, language == InterfaceLanguage::Korean ? QStringLiteral("ko")
                                                                          : QStringLiteral("en"));
}

QByteArray FrameGeometry()
{
    return QSettings().value(kGeometry).toByteArray();
}

QByteArray FrameState()
{
    return QSettings().value(kState).toByteArray();
}

void SetFrameLayout(const QByteArray& geometry, const QByteArray& state)
{
    QSettings s;
    s.setValue(kGeometry, geometry);
    s.setValue(kState, state);
}

// An empty result has two meanings, which stored tells apart: a toolbar saved with no commands, or
// one never saved. Entries that are not numbers are skipped, so "10", "x", "12" gives 10 and 12.
QList<int> ToolbarCommands(const QString& toolbar, bool& stored)
{
    QSettings s;
    stored = s.contains(CommandsKey(toolbar));
    QList<int> commands;
    for (const QString& text : s.value(CommandsKey(toolbar)).toStringList()) {
        bool ok = false;
        const int id = text.toInt(&ok);
        if (ok)
            commands.append(id);
    }
    return commands;
}

void SetToolbarCommands(const QString& toolbar, const QList<int>& commands)
{
    QStringList texts;
    for (int id : commands)
        texts.append(QString::number(id));
    QSettings().setValue(CommandsKey(toolbar), texts);
}

// Drops only the commands; the name and title stay listed until SetUserToolbars writes lists
// without them.
void RemoveToolbar(const QString& toolbar)
{
    QSettings().remove(CommandsKey(toolbar));
}

QStringList UserToolbars()
{
    return QSettings().value(kUserToolbars).toStringList();
}

// The two lists are matched by position, so both must be in the same order.
void SetUserToolbars(const QStringList& names, const QStringList& titles)
{
    QSettings s;
    s.setValue(kUserToolbars, names);
    s.setValue(kUserTitles, titles);
}

QString UserToolbarTitle(const QString& name)
{
    QSettings s;
    const QStringList names = s.value(kUserToolbars).toStringList();
    const QStringList titles = s.value(kUserTitles).toStringList();
    const qsizetype at = names.indexOf(name);
    // A name without a title stands for itself: with names a, b and the single title A, asking for
    // b gives "b".
    return at >= 0 && at < titles.size() ? titles[at] : name;
}

QHash<QString, int> ListColumnWidths(const QString& list)
{
    QHash<QString, int> widths;
    const QVariantMap stored = QSettings().value(ListColumnsKey(list)).toMap();
    for (auto at = stored.cbegin(); at != stored.cend(); ++at) {
        bool ok = false;
        const int width = at.value().toInt(&ok);
        // Widths of zero or less are left out, so the caller finds no entry for such a column.
        if (ok && width > 0 && !at.key().isEmpty())
            widths.insert(at.key(), width);
    }
    return widths;
}

void SetListColumnWidths(const QString& list, const QHash<QString, int>& widths)
{
    // The stored map is replaced whole, so a column missing from widths loses its saved width.
    QVariantMap stored;
    for (auto at = widths.cbegin(); at != widths.cend(); ++at)
        stored.insert(at.key(), at.value());
    QSettings().setValue(ListColumnsKey(list), stored);
}

int PreviewScale()
{
    bool ok = false;
    const int scale = QSettings().value(kPreviewScale).toInt(&ok);
    // Missing, unreadable and negative values all read as 0, the same as a stored 0.
    return ok && scale >= 0 ? scale : 0;
}

QString PreviewBackground()
{
    return QSettings().value(kPreviewBackground).toString();
}

void SetPreviewLook(int scale, const QString& background)
{
    QSettings s;
    s.setValue(kPreviewScale, scale);
    s.setValue(kPreviewBackground, background);
}

QList<RecentWorkbook> RecentWorkbooks()
{
    QSettings s;
    QList<RecentWorkbook> workbooks;
    const int count = s.beginReadArray(kRecentWorkbooks);
    // The limit counts the workbooks accepted, so an entry with an empty path does not use up a
    // place.
    for (int i = 0; i < count && workbooks.size() < kRecentWorkbookCount; ++i) {
        s.setArrayIndex(i);
        RecentWorkbook workbook{s.value(kRecentPath).toString(), s.value(kRecentSheet).toString()};
        if (!workbook.path.isEmpty())
            workbooks.append(workbook);
    }
    s.endArray();
    return workbooks;
}

void SetRecentWorkbooks(const QList<RecentWorkbook>& workbooks)
{
    QSettings s;
    // Writing an array does not clear its old entries: going from five workbooks to two would
    // leave the last three in the store.
    s.remove(kRecentWorkbooks);
    // The size is given up front, so an empty list is stored as size 0; it must match the number
    // of entries the loop writes.
    s.beginWriteArray(kRecentWorkbooks,
                      int(std::min<qsizetype>(workbooks.size(), kRecentWorkbookCount)));
    for (int i = 0; i < workbooks.size() && i < kRecentWorkbookCount; ++i) {
        s.setArrayIndex(i);
        s.setValue(kRecentPath, workbooks[i].path);
        s.setValue(kRecentSheet, workbooks[i].sheet);
    }
    s.endArray();
}

} // namespace velmora::app::settings
