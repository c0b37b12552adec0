// The editor of one web user's address list: the patterns of the addresses the user may (or may
// not) work from, each with an optional description.
#pragma once

#include <QDialog>
#include <QMetaObject>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/AddressList.h"

class HostResolver;

namespace Ui {
class TUserIPForm;
}

class TUserIPForm final : public QDialog {
  Q_OBJECT

 public:
  // The suggestions of the address box are built at once, with the computer's own addresses
  // looked up through `resolver`, which is also used for "Получить адрес...".
  explicit TUserIPForm(HostResolver& resolver, QWidget* parent = nullptr);
  ~TUserIPForm() override;

  void SetUserName(std::string_view userName);
  // Fills the list and the allow/deny choice from an address-list text and shows its first row
  // in the fields; the chosen option takes the focus.
  void LoadAddrList(std::string_view addrText);
  // The address-list text of the list as it stands.
  std::string CollectAddrList() const;

 private:
  void FormCreate();
  void clbIPsClick();
  void cbIPSelect(int index);
  void SpeedButton1Click();
  void btnAddClick();
  void btnModifyClick();
  void btnDeleteClick();
  // The deferred step of a chosen suggestion: the address box shows the address alone.
  void WMApplyPendingIP();

  std::vector<std::string> Rows() const;
  // Shows the rows in the list with one row (or none, -1) selected.
  void ShowRows(const std::vector<std::string>& rows, int selected);
  int SelectedRow() const;
  void SelectRow(int row);
  // The address and the description being composed, in code page 1251, checked as an entry;
  // raises the check's error, or tells the operator and gives nothing when the address holds a
  // character the code page cannot hold.
  std::optional<AddressEntry> ReadEntry();
  void ConnectSelectHandler();

  std::unique_ptr<Ui::TUserIPForm> ui_;
  HostResolver& resolver_;
  std::string PendingIP;
  QMetaObject::Connection selectHandler_;
  bool settingRows_ = false;
};

// Edits a user's address-list text in the modal dialog. On OK, replaces `addrList` with the
// edited text and returns true; closed any other way, returns false and leaves `addrList` as it
// was. `userName` is shown in the dialog (it may be empty).
bool EditUserIPs(QWidget* parent, HostResolver& resolver, std::string_view userName, std::string& addrList);
// The same without a user name to show.
bool EditUserIPs(QWidget* parent, HostResolver& resolver, std::string& addrList);
