// The preview of an import: the person adds address books, mbox files or Maildir folders of
// sent mail, watches them being read (progress bar, Stop), checks the addresses to keep, and
// "Import" appends them to the accept list and writes its file. Addresses already on one of the
// four lists are marked with the list and start unchecked.
#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QStringList>

class AddressImport;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class SenderList;

class ImportDialog : public QDialog
{
    Q_OBJECT

public:
    struct Lists
    {
        SenderList* acceptAddresses = nullptr; // AddressAcceptList, where imports go
        SenderList* refuseAddresses = nullptr;
        SenderList* acceptDomains = nullptr;
        SenderList* refuseDomains = nullptr;
    };

    // acceptPath: the accept list's file, written when the person imports.
    ImportDialog(Lists lists, QString acceptPath, QWidget* parent = nullptr);
    ~ImportDialog() override;

    AddressImport& model() { return *m_import; }
    // Reads more inputs into the preview; inputs given while a reading runs wait their turn.
    void readPaths(const QStringList& paths);
    // How many addresses the last "Import" appended.
    int importedCount() const { return m_imported; }

    // The file dialog's filter for address books and mailboxes.
    static QString fileFilter();

private:
    QCoro::Task<> readQueued();
    void AddFilesClick();
    void AddFolderClick();
    void ImportClick();
    void StopReadClick();
    void updateState();

    AddressImport* m_import;
    Lists m_lists;
    QString m_acceptPath;
    QStringList m_queued;
    QStringList m_read;
    int m_imported = 0;

    QLabel* SourceLabel;
    QTableView* AddressTable;
    QLabel* ErrorLabel;
    QLabel* CountLabel;
    QPushButton* CheckAllButton;
    QPushButton* CheckNoneButton;
    QProgressBar* ReadProgress;
    QPushButton* StopReadButton;
    QPushButton* AddFilesButton;
    QPushButton* AddFolderButton;
    QPushButton* ImportButton;
    QPushButton* CancelImportButton;
};
