/*
 * Builds the import preview around an AddressImport model that the dialog owns as its Qt child.
 * The entries of the known lists go to the model before any reading, so the model can tell which
 * found addresses are already listed. Paths from the two file dialogs go through readPaths() into
 * a queue, and readQueued() drains it batch by batch, with one model read at a time. updateState()
 * recomputes the labels and the button states after each change. "Import" writes the checked rows
 * into the accept list and accepts the dialog with the count.
 */
#include "gui/ImportDialog.h"

#include "core/import/AddressImport.h"
#include "core/lists/SenderList.h"
#include "core/session/Detached.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

ImportDialog::ImportDialog(Lists lists, QString acceptPath, QWidget* parent)
    : QDialog(parent), m_import(new AddressImport(this)), m_lists(lists),
      m_acceptPath(std::move(acceptPath))
{
    setObjectName(QStringLiteral("ImportDialog"));
    setWindowTitle(tr("Import Addresses"));
    const auto named = [](QWidget* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };

    // Null lists are skipped, so the model only learns the lists it was given; the label names the
    // list an address was found on.
    const std::pair<SenderList*, QString> known[] = {
        {m_lists.acceptAddresses, tr("Accepted addresses")},
        {m_lists.refuseAddresses, tr("Refused addresses")},
        {m_lists.acceptDomains, tr("Accepted domains")},
        {m_lists.refuseDomains, tr("Refused domains")},
    };
    for (const auto& [list, label] : known)
        if (list)
            m_import->addKnownList(label, list->entries());

    SourceLabel = new QLabel(this);
    SourceLabel->setWordWrap(true);
    AddFilesButton = new QPushButton(tr("Add &Files..."), this);
    AddFolderButton = new QPushButton(tr("Add &Maildir Folder..."), this);
    AddFilesButton->setToolTip(tr("vCard (.vcf) or CSV address books, mbox files of sent mail"));
    AddFolderButton->setToolTip(tr("A Maildir folder of sent mail (with cur and new inside)"));

    AddressTable = new QTableView(this);
    AddressTable->setModel(m_import);
    AddressTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    AddressTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AddressTable->setAlternatingRowColors(true);
    AddressTable->setWordWrap(false);
    AddressTable->verticalHeader()->hide();
    // Row height is the font height plus 8 pixels, set once rather than measured per row.
    AddressTable->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    AddressTable->horizontalHeader()->setStretchLastSection(true);
    AddressTable->setColumnWidth(AddressImport::AddressColumn, 280);
    AddressTable->setColumnWidth(AddressImport::NameColumn, 220);

    ErrorLabel = new QLabel(this);
    ErrorLabel->setWordWrap(true);
    ErrorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ErrorLabel->setStyleSheet(QStringLiteral("color: #b3261e;"));
    // The label starts hidden; updateState() and ImportClick() only ever show it, and nothing
    // hides it again.
    ErrorLabel->hide();

    CheckAllButton = new QPushButton(tr("Check &All"), this);
    CheckNoneButton = new QPushButton(tr("Check &None"), this);
    CountLabel = new QLabel(this);
    ReadProgress = new QProgressBar(this);
    // The model's progressChanged is wired straight to setValue below, so its values are read on
    // this 0 to 1000 scale.
    ReadProgress->setRange(0, 1000);
    ReadProgress->setTextVisible(false);
    StopReadButton = new QPushButton(tr("&Stop"), this);
    StopReadButton->setToolTip(tr("Stop reading; the addresses found so far stay"));

    auto* buttons = new QDialogButtonBox(this);
    ImportButton = buttons->addButton(tr("&Import"), QDialogButtonBox::AcceptRole);
    CancelImportButton = buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole);
    ImportButton->setDefault(true);

    for (auto [widget, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {SourceLabel, "SourceLabel"},
             {AddressTable, "AddressTable"},
             {ErrorLabel, "ErrorLabel"},
             {CountLabel, "CountLabel"},
             {CheckAllButton, "CheckAllButton"},
             {CheckNoneButton, "CheckNoneButton"},
             {ReadProgress, "ReadProgress"},
             {StopReadButton, "StopReadButton"},
             {AddFilesButton, "AddFilesButton"},
             {AddFolderButton, "AddFolderButton"},
             {ImportButton, "ImportButton"},
             {CancelImportButton, "CancelImportButton"}})
        named(widget, name);

    auto* addRow = new QHBoxLayout;
    addRow->addWidget(AddFilesButton);
    addRow->addWidget(AddFolderButton);
    addRow->addStretch();
    auto* checkRow = new QHBoxLayout;
    checkRow->addWidget(CheckAllButton);
    checkRow->addWidget(CheckNoneButton);
    checkRow->addStretch();
    checkRow->addWidget(CountLabel);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(ReadProgress, 1);
    progressRow->addWidget(StopReadButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SourceLabel);
    layout->addLayout(addRow);
    layout->addWidget(AddressTable, 1);
    layout->addWidget(ErrorLabel);
    layout->addLayout(checkRow);
    layout->addLayout(progressRow);
    layout->addWidget(buttons);
    resize(760, 500);

    connect(AddFilesButton, &QPushButton::clicked, this, &ImportDialog::AddFilesClick);
    connect(AddFolderButton, &QPushButton::clicked, this, &ImportDialog::AddFolderClick);
    connect(CheckAllButton, &QPushButton::clicked, this, [this] { m_import->setAllChecked(true); });
    connect(CheckNoneButton, &QPushButton::clicked, this,
            [this] { m_import->setAllChecked(false); });
    connect(StopReadButton, &QPushButton::clicked, this, &ImportDialog::StopReadClick);
    connect(ImportButton, &QPushButton::clicked, this, &ImportDialog::ImportClick);
    // Cancel only rejects: nothing is written, even if rows were checked.
    connect(CancelImportButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_import, &AddressImport::progressChanged, ReadProgress, &QProgressBar::setValue);
    // Every change of a check mark or of the rows says so once through checkedCountChanged.
    connect(m_import, &AddressImport::checkedCountChanged, this, &ImportDialog::updateState);
    // With no rows yet, this disables both check buttons and Import.
    updateState();
}

ImportDialog::~ImportDialog() = default;

QString ImportDialog::fileFilter()
{
    // QFileDialog separates filter entries with ";;", so the second entry lets any file be picked.
    return tr("Address books and mailboxes (*.vcf *.vcard *.csv *.tsv *.mbox *.mbx *.eml);;"
              "All files (*)");
}

void ImportDialog::readPaths(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    m_queued += paths;
    // While a read runs, the new paths only wait in m_queued; the running readQueued() loop takes
    // them on its next pass, so a single loop drains the queue.
    if (!m_import->isReading())
        runDetached(readQueued());
    updateState();
}

QCoro::Task<> ImportDialog::readQueued()
{
    // The dialog may be destroyed while a read is awaited; self then turns null and no member is
    // touched.
    QPointer<ImportDialog> self(this);
    while (!m_queued.isEmpty()) {
        // std::exchange takes every queued path as one batch and empties the queue, so paths added
        // during this read form the next batch.
        const QStringList batch = std::exchange(m_queued, {});
        // m_read keeps every path ever read, for the source label.
        m_read += batch;
        ReadProgress->setValue(0);
        // read() sets the reading state before its first wait, so the buttons follow it.
        auto reading = m_import->read(batch);
        updateState();
        co_await reading;
        if (!self)
            co_return;
    }
    // The last pass leaves the queue empty and the model idle, so this hides the progress bar and
    // Stop.
    updateState();
}

void ImportDialog::AddFilesClick()
{
    auto* dialog =
        new QFileDialog(this, tr("Add Address Books or Mailboxes"), QDir::homePath(), fileFilter());
    dialog->setObjectName(QStringLiteral("AddFilesDialog"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // The file dialog deletes itself when closed; open() shows it window-modal without blocking
    // this call.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::filesSelected, this, &ImportDialog::readPaths);
    dialog->open();
}

void ImportDialog::AddFolderClick()
{
    auto* dialog = new QFileDialog(this, tr("Add a Maildir Folder of Sent Mail"), QDir::homePath());
    dialog->setObjectName(QStringLiteral("AddFolderDialog"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // In Directory mode, fileSelected delivers the one chosen folder, wrapped here as a one-item
    // list.
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& folder) { readPaths({folder}); });
    dialog->open();
}

void ImportDialog::StopReadClick()
{
    // The queue is cleared first, so the loop in readQueued() ends after the current read instead
    // of starting another batch. The current read is cancelled with its found rows kept.
    m_queued.clear();
    m_import->cancel();
    updateState();
}

void ImportDialog::ImportClick()
{
    // Import is already disabled while reading, but a click is refused here too; without an accept
    // list there is nowhere to put the addresses.
    if (m_import->isReading() || !m_lists.acceptAddresses)
        return;
    const auto imported = m_import->importInto(*m_lists.acceptAddresses, m_acceptPath);
    // The error text tells the person that the list in memory took the addresses while writing its
    // file failed.
    if (!imported) {
        ErrorLabel->setText(tr("The addresses are on the list, but the list could not be "
                               "saved: %1")
                                .arg(imported.errorText()));
        ErrorLabel->show();
        return;
    }
    // The count is kept before accept(), so the caller can read importedCount() once the dialog
    // has closed.
    m_imported = *imported;
    accept();
}

void ImportDialog::updateState()
{
    // Paths still queued count as reading, so the progress row stays visible between batches.
    const bool reading = m_import->isReading() || !m_queued.isEmpty();
    const int rows = m_import->rowCount();
    const int checked = m_import->checkedCount();

    if (m_read.isEmpty()) {
        SourceLabel->setText(tr("Add your address book (vCard or CSV file) or your sent mail "
                                "(mbox file or Maildir folder). The checked addresses are added "
                                "to the accepted addresses."));
    } else {
        QStringList names;
        // Only file names are shown; for example, "/home/a/book.vcf" appears as "book.vcf".
        for (const QString& path : std::as_const(m_read))
            names.append(QFileInfo(path).fileName());
        QString text = reading ? tr("Reading %1...") : tr("Read %1.");
        text = text.arg(names.join(QStringLiteral(", ")));
        // The note about stopping appears only once reading has ended.
        if (!reading && m_import->wasCancelled())
            text += u' ' + tr("Stopped before the end: only the addresses found until then are "
                              "shown.");
        SourceLabel->setText(text);
    }
    if (!m_import->errors().isEmpty()) {
        ErrorLabel->setText(tr("Nothing was taken from these, as they could not be read:") + u'\n' +
                            m_import->errors().join(u'\n'));
        ErrorLabel->show();
    }
    // One row gets its own text; other counts use the %n plural form. For example, 3 rows with 2
    // checked give "2 of 3 addresses checked".
    CountLabel->setText(rows == 1 ? tr("%1 of 1 address checked").arg(checked)
                                  : tr("%1 of %n addresses checked", nullptr, rows).arg(checked));
    ReadProgress->setVisible(reading);
    StopReadButton->setVisible(reading);
    CheckAllButton->setEnabled(rows > 0);
    CheckNoneButton->setEnabled(rows > 0);
    // Import needs a finished read and at least one checked address.
    ImportButton->setEnabled(!reading && checked > 0);
}
