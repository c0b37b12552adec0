/*
 * Shows what changed in the store and gives each conflict a table row with a combo box, set at
 * first to the conflict's present choice. A conflict's index is also its table row and its place
 * in choices_, which is how accept() copies the picks back. The merge is held by reference, so it
 * must outlive the dialog and keep its conflicts in number and order while the dialog is open.
 */
#include "MergeDlg.h"

#include <QComboBox>
#include <QHeaderView>

#include "dialogs/GuiText.h"
#include "ui_MergeDlg.h"

namespace {

// Combo box indexes: they must follow the order in which the constructor adds the two items.
constexpr int kWindowChoice = 0;
constexpr int kStoreChoice = 1;

}  // namespace

TMergeDlg::TMergeDlg(ConfigMerge& merge, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TMergeDlg>()), merge_(merge) {
  ui_->setupUi(this);
  for (const ConfigMerge::Change& change : merge_.ChangesElsewhere()) {
    ui_->lbChanges->addItem(FromAnsi(ConfigMerge::Describe(change)));
  }
  if (merge_.ChangesElsewhere().empty()) ui_->lbChanges->addItem(QStringLiteral("Значения не изменились"));

  const auto& conflicts = merge_.Conflicts();
  ui_->tblConflicts->setRowCount(static_cast<int>(conflicts.size()));
  for (int row = 0; row < static_cast<int>(conflicts.size()); ++row) {
    const ConfigMerge::Conflict& conflict = conflicts[static_cast<std::size_t>(row)];
    const QString what = conflict.isSetting ? QStringLiteral("Параметр %1").arg(FromAnsi(conflict.name))
                                            : QStringLiteral("Учетная запись \"%1\"").arg(FromAnsi(conflict.name));
    ui_->tblConflicts->setItem(row, 0, new QTableWidgetItem(what));
    ui_->tblConflicts->setItem(row, 1, new QTableWidgetItem(FromAnsi(conflict.windowText)));
    ui_->tblConflicts->setItem(row, 2, new QTableWidgetItem(FromAnsi(conflict.storeText)));
    // The table owns the combo box once it is set as a cell widget; choices_ just borrows the
    // pointer for accept().
    auto* choice = new QComboBox(ui_->tblConflicts);
    choice->setObjectName(QStringLiteral("cbChoice%1").arg(row));
    choice->addItem(QStringLiteral("версию окна"));
    choice->addItem(QStringLiteral("версию хранилища"));
    choice->setCurrentIndex(conflict.choice == ConfigMerge::Side::Store ? kStoreChoice : kWindowChoice);
    // Names the conflict as well, since a screen reader on the box would otherwise announce a
    // version without saying of what.
    choice->setAccessibleName(QStringLiteral("Сохранить: %1").arg(what));
    ui_->tblConflicts->setCellWidget(row, 3, choice);
    choices_.push_back(choice);
  }
  ui_->tblConflicts->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  ui_->tblConflicts->horizontalHeader()->setStretchLastSection(true);
  ui_->labConflicts->setVisible(!conflicts.empty());
  ui_->tblConflicts->setVisible(!conflicts.empty());

  connect(ui_->btnMerge, &QPushButton::clicked, this, &TMergeDlg::accept);
  connect(ui_->btnCancel, &QPushButton::clicked, this, &TMergeDlg::reject);
}

TMergeDlg::~TMergeDlg() = default;

void TMergeDlg::accept() {
  auto& conflicts = merge_.Conflicts();
  for (std::size_t i = 0; i < choices_.size(); ++i) {
    // Any index other than kStoreChoice, even -1 for no selection, keeps the window's version.
    conflicts[i].choice =
        choices_[i]->currentIndex() == kStoreChoice ? ConfigMerge::Side::Store : ConfigMerge::Side::Window;
  }
  QDialog::accept();
}

bool ResolveConfigMerge(QWidget* parent, ConfigMerge& merge) {
  TMergeDlg dialog(merge, parent);
  return dialog.exec() == QDialog::Accepted;
}
