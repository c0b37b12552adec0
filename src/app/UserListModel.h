// The rows of the users page's list: row i shows account i of the list (its name, full name and
// whether it has a password), drawn by the first account of the row's name: black when that one
// is enabled, grey and struck through when it is disabled.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/UserEditor.h"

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

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct Row {
    std::array<QString, 3> texts;
    std::string caption;  // the account's name as the list holds it, code page 1251
  };
  static Row RowOf(const TUserItem& user);
  // Any change may change how other rows of the same name are drawn.
  void StylesChanged();
  TUserRowStyle StyleOf(int row) const;

  TUserListClass& users_;
  std::vector<Row> rows_;
  // The style of each row once it has been looked up; emptied by every change.
  mutable std::vector<std::optional<TUserRowStyle>> styles_;
};
