/*
 * Connects the dialog's check list with a TReportAccessList, which holds the row states and works
 * out what one tick does to the others. LoadAccess adds one list item per row in the same order,
 * so an index means the same row on both sides. A changed box travels from itemChanged through
 * clbRepListClickCheck into rows_, and ShowStates then copies the resulting states back to the
 * list. SaveAccess reads rows_ and not the list, so a tick counts once it has been stored there.
 */
#include "RepAccessFrm.h"

#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <algorithm>
#include <utility>

#include "dialogs/ErrorDisplay.h"
#include "dialogs/GuiText.h"
#include "dialogs/RepListAccessible.h"
#include "model/ReportCatalogue.h"
#include "ui_RepAccessFrm.h"

namespace {

// The row states and the list's check states, one for one.
constexpr std::pair<TCheckBoxState, Qt::CheckState> kCheckStates[] = {
    {TCheckBoxState::cbUnchecked, Qt::Unchecked},
    {TCheckBoxState::cbChecked, Qt::Checked},
    {TCheckBoxState::cbGrayed, Qt::PartiallyChecked},
};

Qt::CheckState ToCheckState(TCheckBoxState state) {
  for (const auto& [row, list] : kCheckStates) {
    if (row == state) return list;
  }
  return Qt::Unchecked;
}

TCheckBoxState FromCheckState(Qt::CheckState state) {
  for (const auto& [row, list] : kCheckStates) {
    if (list == state) return row;
  }
  return TCheckBoxState::cbUnchecked;
}

}  // namespace

void TRepListDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const bool group = index.data(GroupRowRole).toBool();
  option->font.setBold(group);
  // The metrics are a separate copy that does not follow the font, so without this a bold row
  // would be measured as a regular one.
  option->fontMetrics = QFontMetrics(option->font);
  if (group) option->text = QStringLiteral("***") + option->text + QStringLiteral("***");
  option->displayAlignment = Qt::AlignLeft | Qt::AlignTop;
  option->textElideMode = Qt::ElideNone;
}

// The base class measures through initStyleOption, so the bold face and the asterisks are already
// counted. A height of 13 becomes 16, while 20 stays 20.
QSize TRepListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  size.setHeight(std::max(size.height(), MinRowHeight));
  return size;
}

TRepAccessForm::TRepAccessForm(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TRepAccessForm>()) {
  ui_->setupUi(this);
  // A view does not own its delegate; the list is given as parent so that the delegate is deleted
  // with it.
  ui_->clbRepList->setItemDelegate(new TRepListDelegate(ui_->clbRepList));
  UseTriStateRowsAccessible(*ui_->clbRepList);
  connect(ui_->btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui_->clbRepList, &QListWidget::itemChanged, this, &TRepAccessForm::clbRepListClickCheck);
  // In the centre of the screen, not of the owner window, at the size the layout gives it.
  layout()->activate();
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

TRepAccessForm::~TRepAccessForm() = default;

void TRepAccessForm::SetUserName(std::string_view userName) { ui_->lbUserName->setText(FromAnsi(userName)); }

void TRepAccessForm::LoadAccess(std::string_view reports) {
  rows_.LoadAccess(reports);
  // Setting up an item would emit itemChanged. For a ticked row the handler would see a still
  // empty box, take it for a click, and reach ShowStates while later items do not exist yet.
  const QSignalBlocker blocker(ui_->clbRepList);
  ui_->clbRepList->clear();
  for (int i = 0; i < rows_.Count(); ++i) {
    const TReportAccessRow& row = rows_.Row(i);
    auto* item = new QListWidgetItem(FromAnsi(row.Text), ui_->clbRepList);
    // Checkable by the operator in two states only: the list never makes a box grayed itself,
    // and a grayed box becomes checked.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setData(TRepListDelegate::GroupRowRole, row.Item->Parent == nullptr);
    item->setCheckState(ToCheckState(row.State));
  }
  ui_->clbRepList->setCurrentRow(rows_.ItemIndex());
}

std::string TRepAccessForm::SaveAccess() const { return rows_.SaveAccess(); }

void TRepAccessForm::clbRepListClickCheck(QListWidgetItem* item) {
  // ShowStates sets boxes itself, and each of those changes comes back here as itemChanged.
  if (showingStates_) return;
  RunGuarded(this, [&] {
    const int row = ui_->clbRepList->row(item);
    const TCheckBoxState state = FromCheckState(item->checkState());
    // itemChanged also reports changes of other item data, so the box is compared with the stored
    // state to find a real tick.
    if (row < 0 || state == rows_.Row(row).State) return;  // not a change of the box
    // The changed row is the selected one, also after a click on its box.
    ui_->clbRepList->setCurrentItem(item);
    // The new state has to be in rows_ before ClickCheck carries it to the related rows, and
    // ShowStates comes last because it shows their result.
    rows_.SetState(row, state);
    rows_.ClickCheck(row);
    // Announced here because ShowStates passes over a box that already agrees with its row, as the
    // one just clicked normally does.
    NotifyRowCheckChanged(*ui_->clbRepList, row);
    ShowStates();
  });
}

void TRepAccessForm::ShowStates() {
  // The rollback clears the flag on leaving, also when an exception ends the loop; a flag left set
  // would make the form ignore later clicks.
  const QScopedValueRollback showing(showingStates_, true);
  for (int i = 0; i < rows_.Count(); ++i) {
    QListWidgetItem* item = ui_->clbRepList->item(i);
    const Qt::CheckState state = ToCheckState(rows_.Row(i).State);
    // Rows that already agree are skipped, so a screen reader hears just of boxes that changed.
    if (item->checkState() != state) {
      item->setCheckState(state);
      NotifyRowCheckChanged(*ui_->clbRepList, i);
    }
  }
}

bool EditReportAccess(QWidget* parent, std::string_view userName, std::string& reports) {
  TRepAccessForm form(parent);
  form.SetUserName(userName);
  form.LoadAccess(reports);
  if (form.exec() != QDialog::Accepted) return false;
  reports = form.SaveAccess();
  return true;
}
