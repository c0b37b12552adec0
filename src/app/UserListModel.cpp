/*
 * Shows the accounts as a three-column table: name, full name and whether a password is set. It
 * draws from its own copy of the rows, with a parallel name index that decides each row's style,
 * so a change to the account list shows only after the matching Reset, AppendRow, SetRow or
 * RemoveRow call. Each of these changes the rows and the index together, since row n must mean the
 * same account in both.
 */
#include "UserListModel.h"

#include <QColor>
#include <QFont>

#include "dialogs/GuiText.h"
#include "model/UserEditor.h"
#include "model/UserList.h"

TUserListModel::TUserListModel(TUserListClass& users, QObject* parent) : QAbstractTableModel(parent), users_(users) {}

TUserListModel::Row TUserListModel::RowOf(const TUserItem& user) {
  // Keeps only whether there is a password; its text never enters the model.
  return {user.UserName, user.FullName, !user.Password.empty()};
}

void TUserListModel::Reset() {
  beginResetModel();
  rows_.clear();
  rows_.reserve(static_cast<std::size_t>(users_.Count()));
  for (const auto& user : users_.Items) rows_.push_back(RowOf(*user));
  names_.Reset(users_);
  endResetModel();
}

void TUserListModel::AppendRow(const TUserItem& user) {
  // The new row's index is the count before the insert: with 3 rows it is 3, given as both first
  // and last.
  const int at = static_cast<int>(rows_.size());
  beginInsertRows(QModelIndex(), at, at);
  rows_.push_back(RowOf(user));
  names_.Append(user.UserName, user.Enabled);
  endInsertRows();
  // A later row of a name draws as the first one of it: nothing else changes.
}

void TUserListModel::SetRow(int row, const TUserItem& user) {
  // The rows of the old name and of the new one may take another style when one of them is
  // shared; otherwise only this row changes.
  const bool sharedBefore = names_.SharesName(row);
  // Sharing had to be read before this point, as Set replaces the old name. If rows 0 and 2 are
  // both "ivan" and row 2 becomes "petr", the name is shared before but not after, and row 0 may
  // still need redrawing.
  rows_.at(static_cast<std::size_t>(row)) = RowOf(user);
  names_.Set(row, user.UserName, user.Enabled);
  if (sharedBefore || names_.SharesName(row)) AllStylesChanged();
  emit dataChanged(index(row, 0), index(row, 2), {Qt::DisplayRole, Qt::ForegroundRole, Qt::FontRole});
}

void TUserListModel::RemoveRow(int row) {
  // Asked while the row still exists; afterwards the same number means the next row.
  const bool shared = names_.SharesName(row);
  beginRemoveRows(QModelIndex(), row, row);
  rows_.erase(rows_.begin() + row);
  names_.Remove(row);
  endRemoveRows();
  // Sent after the removal has ended, so that the indexes it names fit the shortened table.
  if (shared) AllStylesChanged();
}

bool TUserListModel::NameTakenByOther(std::string_view userName, int exceptRow) const {
  return names_.NameTakenByOther(userName, exceptRow);
}

void TUserListModel::AllStylesChanged() {
  // Without rows the last index would be row -1, which is not valid.
  if (rows_.empty()) return;
  emit dataChanged(index(0, 0), index(rowCount() - 1, 2), {Qt::ForegroundRole, Qt::FontRole});
}

int TUserListModel::rowCount(const QModelIndex& parent) const {
  // A table's cells have no children, so a valid parent has no rows.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TUserListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant TUserListModel::data(const QModelIndex& index, int role) const {
  // The row number is checked before it indexes the copy: with 3 rows, row 3 gets an empty value.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case 0: return FromAnsi(row.caption);
        case 1: return FromAnsi(row.fullName);
        default: {
          // Both texts are converted once, on first use, and then shared by all rows.
          static const QString has = FromAnsi(PasswordColumnText("*"));
          static const QString hasNot = FromAnsi(PasswordColumnText(""));
          return row.hasPassword ? has : hasNot;
        }
      }
    case Qt::ForegroundRole:
    case Qt::FontRole: {
      // Colour and font follow the same style: a disabled row is grey and struck out, any other
      // black and plain.
      const bool disabled = names_.StyleOf(index.row()) == TUserRowStyle::Disabled;
      if (role == Qt::ForegroundRole) return disabled ? QColor(128, 128, 128) : QColor(0, 0, 0);
      // Only the style is set: the rest of the font stays the list's own.
      QFont font;
      font.setBold(false);
      font.setItalic(false);
      font.setUnderline(false);
      font.setStrikeOut(disabled);
      return font;
    }
    default: return {};
  }
}
QVariant TUserListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case 0: return QStringLiteral("Пользователь");
    case 1: return QStringLiteral("ФИО пользователя");
    case 2: return QStringLiteral("Пароль");
    default: return {};
  }
}

Qt::ItemFlags TUserListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
