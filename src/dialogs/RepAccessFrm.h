// The report access editor: the modal dialog in which the operator chooses which reports one
// web user may open. It shows the report catalogue as a check list, one row per node, and maps
// the rows of TReportAccessList to the list and back.
#pragma once

#include <QDialog>
#include <QStyledItemDelegate>
#include <memory>
#include <string>
#include <string_view>

#include "model/ReportAccess.h"

class QListWidgetItem;

namespace Ui {
class TRepAccessForm;
}

// Draws the rows of the report list: the check box as the list does, then the text from the
// row's top-left corner, neither centred nor shortened. A group's row is bold between "***";
// every other row is regular with its leading spaces. The row's own text stays the plain one.
class TRepListDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  // The item data role that marks the row of a group (a node without a parent).
  static constexpr int GroupRowRole = Qt::UserRole + 1;
  // The least height of a row; taller when the font needs it.
  static constexpr int MinRowHeight = 16;

  using QStyledItemDelegate::QStyledItemDelegate;
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class TRepAccessForm final : public QDialog {
  Q_OBJECT

 public:
  explicit TRepAccessForm(QWidget* parent = nullptr);
  ~TRepAccessForm() override;

  // The user's name (code page 1251) into lbUserName.
  void SetUserName(std::string_view userName);
  // Fills the list from the catalogue and ticks it from the user's report access text.
  void LoadAccess(std::string_view reports);
  // The report access text of the present ticks; never empty.
  std::string SaveAccess() const;

 private:
  // After the list has changed a row's box (a click on it, or the space bar on the selected
  // row): the rows below it follow it, its groups and headings are recomputed.
  void clbRepListClickCheck(QListWidgetItem* item);
  // Shows the state of every row in the list.
  void ShowStates();

  std::unique_ptr<Ui::TRepAccessForm> ui_;
  TReportAccessList rows_;
  bool showingStates_ = false;
};

// Opens the editor for one user. On OK the report access text is replaced by the edited one
// and the result is true; otherwise the text stays as it was. The dialog exists for this call
// only.
bool EditReportAccess(QWidget* parent, std::string_view userName, std::string& reports);
