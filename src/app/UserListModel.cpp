#include "UserListModel.h"

#include <QColor>
#include <QFont>

#include "dialogs/GuiText.h"
#include "model/UserEditor.h"
#include "model/UserList.h"

TUserListModel::TUserListModel(TUserListClass& users, QObject* parent)
    : QAbstractTableModel(parent), users_(users) {}

TUserListModel::Row TUserListModel::RowOf(const TUserItem& user) {
  return {{FromAnsi(user.UserName), FromAnsi(user.FullName), FromAnsi(PasswordColumnText(user.Password))},
          user.UserName};
}

void TUserListModel::Reset() {
  beginResetModel();
  rows_.clear();
  rows_.reserve(static_cast<std::size_t>(users_.Count()));
  for (int i = 0; i < users_.Count(); ++i) rows_.push_back(RowOf(users_.GetUser(i)));
  styles_.assign(rows_.size(), std::nullopt);
  endResetModel();
}

void TUserListModel::AppendRow(const TUserItem& user) {
  const int at = static_cast<int>(rows_.size());
  beginInsertRows(QModelIndex(), at, at);
  rows_.push_back(RowOf(user));
  styles_.push_back(std::nullopt);
  endInsertRows();
  StylesChanged();
}

void TUserListModel::SetRow(int row, const TUserItem& user) {
  rows_.at(static_cast<std::size_t>(row)) = RowOf(user);
  StylesChanged();
  emit dataChanged(index(row, 0), index(row, 2), {Qt::DisplayRole});
}

void TUserListModel::RemoveRow(int row) {
  beginRemoveRows(QModelIndex(), row, row);
  rows_.erase(rows_.begin() + row);
  styles_.erase(styles_.begin() + row);
  endRemoveRows();
  StylesChanged();
}

void TUserListModel::StylesChanged() {
  styles_.assign(rows_.size(), std::nullopt);
  if (rows_.empty()) return;
  emit dataChanged(index(0, 0), index(rowCount() - 1, 2), {Qt::ForegroundRole, Qt::FontRole});
}

int TUserListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TUserListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant TUserListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return row.texts.at(static_cast<std::size_t>(index.column()));
    case Qt::ForegroundRole:
    case Qt::FontRole: {
      const TUserRowStyle style = StyleOf(index.row());
      if (style == TUserRowStyle::Default) return {};
      const bool disabled = style == TUserRowStyle::Disabled;
      if (role == Qt::ForegroundRole) return disabled ? QColor(128, 128, 128) : QColor(0, 0, 0);
      // Only the style is set: the rest of the font stays the list's own.
      QFont font;
      font.setBold(false);
      font.setItalic(false);
      font.setUnderline(false);
      font.setStrikeOut(disabled);
      return font;
    }
    default:
      return {};
  }
}

TUserRowStyle TUserListModel::StyleOf(int row) const {
  auto& style = styles_.at(static_cast<std::size_t>(row));
  if (!style) style = RowStyleOf(users_, rows_[static_cast<std::size_t>(row)].caption);
  return *style;
}

QVariant TUserListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case 0:
      return QStringLiteral("Пользователь");
    case 1:
      return QStringLiteral("ФИО пользователя");
    case 2:
      return QStringLiteral("Пароль");
    default:
      return {};
  }
}

Qt::ItemFlags TUserListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
