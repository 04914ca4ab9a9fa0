#include "preferences/archivecommands.h"

#include "app/runregistry.h"
#include "archive/archivemaintenance.h"
#include "common/archiveruns.h"
#include "common/messageboxes.h"
#include "maintenance/archivepacking.h"
#include "preferences/preferencesdialog.h"
#include "shell/mainwindow.h"

#include <QAction>

namespace kolvane::gui {

ArchiveCommands::ArchiveCommands(MainWindow &main)
    : QObject(&main),
      m_main(main),
      m_preferences(new QAction(QStringLiteral("&Preferences..."), this)),
      m_pack(new QAction(QStringLiteral("&Pack database"), this)),
      m_empty(new QAction(QStringLiteral("&Empty database"), this))
{
    setObjectName(QStringLiteral("ArchiveCommands"));
    m_preferences->setObjectName(QStringLiteral("PreferencesAction"));
    m_pack->setObjectName(QStringLiteral("PackDatabaseAction"));
    m_empty->setObjectName(QStringLiteral("EmptyDatabaseAction"));
    connect(m_preferences, &QAction::triggered, this, &ArchiveCommands::openPreferences);
    connect(m_pack, &QAction::triggered, this, &ArchiveCommands::packDatabase);
    connect(m_empty, &QAction::triggered, this, &ArchiveCommands::emptyDatabase);
}

PreferencesDialog *ArchiveCommands::preferencesDialog()
{
    if (!m_dialog) {
        PreferencesServices services;
        services.store = &m_main.settingsStore();
        services.widths = [this] { return m_main.columnWidths(); };
        services.resizeRefusal = [] { return RunRegistry::anyRunning() ? archiveRunActiveText() : QString(); };
        services.resizeColumn = [this](const QString &column, int width) {
            return resizeColumnFromPreferences(column, width);
        };
        m_dialog = new PreferencesDialog(std::move(services), &m_main);
    }
    return m_dialog;
}

bool ArchiveCommands::openPreferences()
{
    if (!preferencesDialog()->run())
        return false;
    m_main.reloadGeneralSettings();
    return true;
}

bool ArchiveCommands::resizeColumnFromPreferences(const QString &column, int width)
{
    QWidget *parent = m_dialog ? static_cast<QWidget *>(m_dialog) : &m_main;
    // A run that adds, re-reads or organizes holds rows of the table that a resize rebuilds.
    if (RunRegistry::anyRunning()) {
        showInformationBox(parent, archiveRunActiveText());
        return false;
    }
    try {
        resizeColumn(m_main.connection(), m_main.archiveUi(), column, width);
    } catch (const std::exception &e) {
        showErrorBox(parent, QString::fromUtf8(e.what()));
        return false;
    }
    ColumnWidths widths = m_main.columnWidths();
    widths.setWidth(column, width);
    m_main.setColumnWidths(widths);
    return true;
}

bool ArchiveCommands::packDatabase()
{
    try {
        return packArchive(m_main.connection(), m_main.archiveUi());
    } catch (const std::exception &e) {
        showErrorBox(&m_main, QString::fromUtf8(e.what()));
        return false;
    }
}

void ArchiveCommands::emptyDatabase()
{
    try {
        emptyArchive(m_main.connection(), m_main.archiveUi());
    } catch (const std::exception &e) {
        showErrorBox(&m_main, QString::fromUtf8(e.what()));
    }
}

} // namespace kolvane::gui
