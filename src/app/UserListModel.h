// The rows of the users page's list: row i shows account i of the list (its name, full name and
// whether it has a password), drawn by the first account of the row's name: black when that one
// is enabled, grey and struck through when it is disabled.
#pragma once

#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "model/UserNameIndex.h"

class TUserItem;
class TUserListClass;

class TUserListModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TUserListModel(TUserListClass& users, QObject* parent = nullptr);

  // One row for every account, in list order, in place of the rows there were.
  void Reset();
  // Appends a row for an account.
  void AppendRow(const TUserItem& user);
  // Rewrites the row with the account's values.
  void SetRow(int row, const TUserItem& user);
  void RemoveRow(int row);
  // Whether an account other than the one of `exceptRow` (-1: none) has the name, without regard
  // to letter case.
  bool NameTakenByOther(std::string_view userName, int exceptRow) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  // What a row shows, as the account held it when the row was written (code page 1251; turned
  // into Unicode only when drawn).
  struct Row {
    std::string caption;
    std::string fullName;
    bool hasPassword;
  };
  static Row RowOf(const TUserItem& user);
  // Tells the views that the style of every row may have changed.
  void AllStylesChanged();

  TUserListClass& users_;
  std::vector<Row> rows_;
  // The rows by name, for the style of each row and the check of a repeated name.
  TUserNameIndex names_;
};
