// The "Addresses" page: the four sender lists (accepted and refused addresses and domains)
// with their add, remove and move commands. The page holds no entries of its own; each view
// shows one SenderList, so a change made by a run or a request appears here at once.
#pragma once

#include "gui/StyledPage.h"

#include <QCoroTask>
#include <QString>
#include <functional>

class Person;
class QListView;
class QPushButton;
class SenderList;
class Workspace;

class AddressesPage : public StyledPage
{
    Q_OBJECT

public:
    AddressesPage(Workspace& workspace, Person& person, QWidget* parent = nullptr);
    AddressesPage(SenderList& addressAccept, SenderList& addressRefuse, SenderList& domainAccept,
                  SenderList& domainRefuse, Person& person, QWidget* parent = nullptr);

    QListView* AddressAcceptList;
    QListView* AddressRefuseList;
    QListView* DomainAcceptList;
    QListView* DomainRefuseList;
    QPushButton* AcceptAddressAdd;
    QPushButton* RefuseAddressAdd;
    QPushButton* AcceptDomainAdd;
    QPushButton* RefuseDomainAdd;
    QPushButton* AcceptAddressRemove;
    QPushButton* RefuseAddressRemove;
    QPushButton* AcceptDomainRemove;
    QPushButton* RefuseDomainRemove;
    QPushButton* AddressMoveAccept;
    QPushButton* AddressMoveRefuse;
    QPushButton* DomainMoveAccept;
    QPushButton* DomainMoveRefuse;
    QPushButton* AcceptAddressImport;

    QCoro::Task<> AcceptAddressAddClick();
    QCoro::Task<> RefuseAddressAddClick();
    QCoro::Task<> AcceptDomainAddClick();
    QCoro::Task<> RefuseDomainAddClick();
    void AcceptAddressRemoveClick();
    void RefuseAddressRemoveClick();
    void AcceptDomainRemoveClick();
    void RefuseDomainRemoveClick();
    void AddressMoveAcceptClick();
    void AddressMoveRefuseClick();
    void DomainMoveAcceptClick();
    void DomainMoveRefuseClick();
    // "Import...": the preview of address books and sent mail for the accepted addresses.
    void AcceptAddressImportClick();
    // The accepted addresses' file, which an import writes at once; without it an import
    // waits for the next save of all data like any other change of a list.
    void setAcceptListFile(std::function<QString()> file) { m_acceptListFile = std::move(file); }

    // The selected rows of a view, top to bottom.
    static QList<int> selectedRows(const QListView* view);

private:
    QCoro::Task<> addTo(QListView* view, SenderList& list, QString prompt);
    void removeSelected(QListView* view, SenderList& list);
    void moveSelected(QListView* from, SenderList& source, SenderList& target);

    SenderList& m_addressAccept;
    SenderList& m_addressRefuse;
    SenderList& m_domainAccept;
    SenderList& m_domainRefuse;
    Person& m_person;
    std::function<QString()> m_acceptListFile;
};
