#include "cliarchive.h"

#include "archive/archiveui.h"
#include "archive/databaseerror.h"
#include "settings/programfolders.h"
#include "settings/settingnames.h"

#include <QDir>

namespace kolvane::cli {

namespace {

// The opening sequence's messages on the terminal.
class TerminalArchiveUi : public ArchiveUi
{
public:
    explicit TerminalArchiveUi(FILE *err) : m_err(err) {}
    void showSystemMessage(const QString &text) override { print(m_err, text + u'\n'); }
    void hideSystemMessage() override {}
    bool askYesNo(const QString &question) override
    {
        print(m_err, question + QStringLiteral(" -> No\n"));
        return false;
    }
    void showError(const QString &text) override { print(m_err, QStringLiteral("Error: ") + text + u'\n'); }
    void showInformation(const QString &text) override { print(m_err, text + u'\n'); }
    void showMessage(const QString &text) override { print(m_err, text + u'\n'); }
    void beginBusy() override {}
    void endBusy() override {}

private:
    FILE *m_err;
};

} // namespace

bool openCliArchive(CliContext &ctx, CliArchive &archive)
{
    archive.path = ctx.archivePath;
    if (archive.path.isEmpty()) {
        const QString folder = archiveFolder(archive.store);
        QDir().mkpath(folder);
        archive.path = QDir(folder).filePath(QStringLiteral("kolvane.db"));
    }
    ArchiveOpenOptions options;
    options.path = archive.path;
    options.storedIndexPageSize = archive.store.ReadRegInt(reg::INDEX_PAGE_SIZE);
    TerminalArchiveUi ui(ctx.err);
    try {
        archive.opened = openArchive(archive.connection, options, ui);
    } catch (const DatabaseError &e) {
        print(ctx.err, QStringLiteral("kolvane-cli: cannot open the archive \"%1\": %2\n").arg(archive.path, e.message()));
        return false;
    }
    if (archive.opened.status != ArchiveOpenResult::Status::Opened) {
        print(ctx.err, QStringLiteral("kolvane-cli: the archive \"%1\" is damaged\n").arg(archive.path));
        return false;
    }
    if (ctx.archivePath.isEmpty() && archive.opened.indexPageSizeToStore >= 1)
        archive.store.WriteRegInt(reg::INDEX_PAGE_SIZE, archive.opened.indexPageSizeToStore);
    return true;
}

} // namespace kolvane::cli
